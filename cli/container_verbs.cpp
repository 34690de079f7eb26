// Verbs on gob containers: the entries of one container (gsl entry ...) and
// the batch operations between two (merge, split, split-list, extract-list).
#include "cli/cli.h"
#include "gsl/gsl.h"
#include "platform/error.h"

namespace cli {

namespace {

// Help text for just the arguments that go through Library_Path, since only those accept a game
// folder in place of a file.
constexpr const char* kLibraryHelp =
    "the container, or a game folder for its global_layer\\gsl.lib";

// The reason for a name that a container lacks.
std::string Not_In(const std::string& name, const std::string& container) {
  // Both values are quoted because Report_Failure looks for paths between quotation marks, and
  // puts back the user's spelling only there.
  return "no entry named " + platform::Quoted(name) + " in " + platform::Quoted(container);
}

// One record serves every verb, so two verbs parsed in one run would overwrite each other's
// values. Whatever the verb calls its argument, `library` holds the one that Library_Path resolves
// and `input` a path used as typed.
struct Options {
  std::string name, input, library, output, list;
  bool dry_run = false;
};

}  // namespace

// Only registers the verbs. The work happens in the callbacks, which run once the arguments are
// parsed, after this function has returned; they keep a reference to `context`, so it must outlive
// the parsing.
void Add_Container_Verbs(CLI::App& app, Context& context) {
  // Shared ownership, because the options write into these fields and the callbacks read them
  // after this scope has ended. Each callback holds a copy of the pointer, which keeps the fields
  // alive as long as the program's verbs.
  auto o = std::make_shared<Options>();
  CLI::App* entry = Add_Group(app, "entry", "Make, extract, add and remove entries of a container",
                              "gsl entry get build/demo-game 2e3ee.gob tile.gob");
  entry->group("Containers");

  CLI::App* make = Add_Verb(*entry, "new", "Write a one-entry gob holding an empty tile",
                            "gsl entry new 2e3ee.gob empty.gob");
  // The limit counts bytes and is checked while parsing, before any file is touched: 2e3ee.gob has
  // 9 and passes, a name of 20 bytes is a usage error.
  Add_Text(make, "NAME", o->name, "the entry name (at most 19 characters)", "", kLongestEntryName)
      ->required();
  make->add_option("OUTPUT", o->output, "the gob file to write")->required();
  Add_Dry_Run(make, o->dry_run);
  make->callback([o, &context] {
    context.status =
        Run_Edit({{o->output},
                  "",
                  [o](const std::vector<std::string>& p) {
                    // The strings that Arg returns are temporaries; they last until the routine
                    // returns, so their c_str() pointers must not be stored for later use.
                    return Outcome("GSL_Create_Empty_Gob",
                                   GSL_Create_Empty_Gob(o->name.c_str(), Arg(p[0]).c_str()));
                  }},
                 o->dry_run);
  });

  CLI::App* get = Add_Verb(*entry, "get", "Extract an entry of a container as a one-entry gob",
                           "gsl entry get build/demo-game 2e3ee.gob tile.gob");
  // Positional arguments are filled in the order they are added here, so reordering these calls
  // changes the command line.
  get->add_option("LIBRARY", o->library, kLibraryHelp)->required();
  Add_Text(get, "NAME", o->name, "the entry to extract", "", kLongestEntryName)->required();
  get->add_option("OUTPUT", o->output, "the gob file to write")->required();
  Add_Dry_Run(get, o->dry_run);
  get->callback([o, &context] {
    // Resolved outside the edit's file list because the container is only read: a dry run needs no
    // copy of it. On POSIX, the folder build/demo-game becomes
    // build/demo-game/global_layer/gsl.lib, while a path that is not a folder is used as the
    // container itself.
    const std::string library = Library_Path(o->library);
    context.status = Run_Edit(
        {{o->output},
         "",
         [o, library](const std::vector<std::string>& p) {
           // Not_In is printed only when the routine returns 0 without a reason of its own. The
           // output is put in place on success alone, so asking for a name the container lacks
           // leaves an existing OUTPUT as it was.
           return Outcome("GSL_GetGob",
                          GSL_GetGob(o->name.c_str(), Arg(library).c_str(), Arg(p[0]).c_str()),
                          Not_In(o->name, library));
         },
         /*output_on_success=*/true},
        o->dry_run);
  });

  CLI::App* add = Add_Verb(*entry, "add", "Add the entry of a one-entry gob to a container",
                           "gsl entry add tile.gob build/demo-game");
  add->add_option("GOB", o->input, "the one-entry gob to add")->required();
  add->add_option("LIBRARY", o->library, kLibraryHelp)->required();
  Add_Dry_Run(add, o->dry_run);
  add->callback([o, &context] {
    // The library is the file being edited, so it is listed here and the routine must use p[0],
    // which is a private copy in a dry run. Using o->library inside the lambda would change the
    // real file.
    context.status = Run_Edit(
        {{Library_Path(o->library)},
         "",
         [o](const std::vector<std::string>& p) {
           // The gob to add is read from where it is, even in a dry run. A result of 0 with no
           // reason is taken to mean a duplicate entry.
           return Outcome("GSL_AddGob", GSL_AddGob(Arg(o->input).c_str(), Arg(p[0]).c_str()),
                          "the container " + platform::Quoted(p[0]) +
                              " already holds the entry of " + platform::Quoted(o->input));
         }},
        o->dry_run);
  });

  CLI::App* remove = Add_Verb(*entry, "remove", "Remove an entry from a container",
                              "gsl entry remove build/demo-game 2e3ee.gob --dry-run");
  remove->add_option("LIBRARY", o->library, kLibraryHelp)->required();
  Add_Text(remove, "NAME", o->name, "the entry to remove", "", kLongestEntryName)->required();
  Add_Dry_Run(remove, o->dry_run);
  remove->callback([o, &context] {
    context.status =
        Run_Edit({{Library_Path(o->library)},
                  "",
                  [o](const std::vector<std::string>& p) {
                    // A missing name is a failure here: 0 with no reason gives exit status 1.
                    return Outcome("GSL_RemGob", GSL_RemGob(o->name.c_str(), Arg(p[0]).c_str()),
                                   Not_In(o->name, p[0]));
                  }},
                 o->dry_run);
  });

  CLI::App* merge = Add_Verb(app, "merge",
                             "Copy every entry of a container into another, replacing entries of "
                             "the same name",
                             "gsl merge addon.lib build/demo-game");
  merge->add_option("SOURCE", o->input, "the container whose entries are copied")->required();
  merge->add_option("DESTINATION", o->library, kLibraryHelp)->required();
  Add_Dry_Run(merge, o->dry_run);
  merge->callback([o, &context] {
    context.status =
        Run_Edit({{Library_Path(o->library)},
                  "",
                  [o](const std::vector<std::string>& p) {
                    // Judged as a count, so 0 copied entries with no error reported is a success,
                    // where the default Flag would make it a failure.
                    return Outcome("GSL_Merge", GSL_Merge(Arg(o->input).c_str(), Arg(p[0]).c_str()),
                                   Result::Count);
                  }},
                 o->dry_run);
  });

  CLI::App* split =
      Add_Verb(app, "split", "Remove from a container every entry that another container holds",
               "gsl split addon.lib build/demo-game");
  split->add_option("SOURCE", o->input, "the container whose entry names are removed")->required();
  split->add_option("DESTINATION", o->library, kLibraryHelp)->required();
  Add_Dry_Run(split, o->dry_run);
  split->callback([o, &context] {
    context.status =
        Run_Edit({{Library_Path(o->library)},
                  "",
                  [o](const std::vector<std::string>& p) {
                    // As with merge, 0 is a valid count: nothing in common between the two
                    // containers is no failure unless the routine reports one.
                    return Outcome("GSL_Split", GSL_Split(Arg(o->input).c_str(), Arg(p[0]).c_str()),
                                   Result::Count);
                  }},
                 o->dry_run);
  });

  CLI::App* split_list = Add_Verb(app, "split-list",
                                  "Remove from a container the entries named in a list file "
                                  "(lines of 10 characters)",
                                  "gsl split-list names.txt build/demo-game");
  split_list->add_option("LIST", o->list, "the list of entry names")->required();
  split_list->add_option("LIBRARY", o->library, kLibraryHelp)->required();
  Add_Dry_Run(split_list, o->dry_run);
  split_list->callback([o, &context] {
    context.status = Run_Edit(
        {{Library_Path(o->library)},
         "",
         [o](const std::vector<std::string>& p) {
           // Unlike `entry remove`, a result of 0 without a reason ends with status 0.
           return Outcome("GSL_Split_List", GSL_Split_List(Arg(o->list).c_str(), Arg(p[0]).c_str()),
                          Result::Count);
         }},
        o->dry_run);
  });

  CLI::App* extract_list = Add_Verb(app, "extract-list",
                                    "Write a container of the entries named in a list file, in "
                                    "list order",
                                    "gsl extract-list names.txt build/demo-game part.lib");
  extract_list->add_option("LIST", o->list, "the list of entry names")->required();
  extract_list->add_option("SOURCE", o->library, kLibraryHelp)->required();
  extract_list->add_option("OUTPUT", o->output, "the container to write")->required();
  Add_Dry_Run(extract_list, o->dry_run);
  extract_list->callback([o, &context] {
    const std::string source = Library_Path(o->library);
    context.status = Run_Edit(
        {{o->output},
         "",
         [o, source](const std::vector<std::string>& p) {
           // Back to the Flag rule, through the overload that takes the fallback text: 0 is a
           // failure, and without a reason it is put down to a list with no usable name.
           return Outcome(
               "GSL_Extract_List",
               GSL_Extract_List(Arg(o->list).c_str(), Arg(source).c_str(), Arg(p[0]).c_str()),
               "the list " + platform::Quoted(o->list) + " holds no entry name of 10 characters");
         },
         /*output_on_success=*/true},
        o->dry_run);
  });

  // Lists these four beside `entry` under one heading of the program's help; the verbs inside
  // `entry` appear in that group's own help.
  for (CLI::App* verb : {merge, split, split_list, extract_list}) verb->group("Containers");
}

}  // namespace cli
