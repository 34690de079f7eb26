// Verbs on layouts (gsl layout ...) and on missions (gsl mission ...).
#include "cli/cli.h"
#include "gsl/gsl.h"
#include "platform/error.h"

namespace cli {

namespace {

// Verbs that offer this text pass the argument through Library_Path in their callback before a
// routine sees it. A new verb with the same help must do so too, or a game folder would reach the
// routine as it was typed.
constexpr const char* kLibraryHelp =
    "the container, or a game folder for its global_layer\\gsl.lib";

// Failure text for the lookups by entry name. Callers pass the path that Library_Path gave, not
// the argument as typed, so the message names the same container that the routine was given.
std::string Not_In(const std::string& name, const std::string& container) {
  return "no layout gob entry named " + platform::Quoted(name) + " in " +
         platform::Quoted(container);
}

// One instance serves the verbs of both groups, so a field means what the parsed verb makes of it:
// first is a layout gob for to-text and merge-gobs, but a layout text for insert, merge and
// from-layout. CLI11 fills the bound fields while parsing, so they are read only inside the
// callbacks.
struct Options {
  std::string name, library, title, layer;
  // Takes the positionals of to-gob, inputs and output together, because their number varies.
  std::vector<std::string> paths;
  std::string first, second, output;
  bool dry_run = false;
  bool has_layer = false;
};

using Paths = std::vector<std::string>;

}  // namespace

void Add_Layout_Verbs(CLI::App& app, Context& context) {
  // Each callback holds a copy of this pointer, which keeps the Options alive after this function
  // returns. The options registered below refer to its fields, so a local object would be gone by
  // the time CLI11 parses into it. The context is captured by reference and must outlive the
  // parse, as it does in main.
  auto o = std::make_shared<Options>();
  CLI::App* layout = Add_Group(app, "layout", "Convert, merge, extract and insert layouts",
                               "gsl layout to-text base.gob base.lay");
  layout->group("Layouts and missions");

  CLI::App* to_text =
      Add_Verb(*layout, "to-text", "Write a layout gob as layout text around its objects' mean",
               "gsl layout to-text base.gob base.lay");
  to_text->add_option("GOB", o->first, "the layout gob")->required();
  to_text->add_option("OUTPUT", o->output, "the layout text to write")->required();
  Add_Dry_Run(to_text, o->dry_run);
  to_text->callback([o, &context] {
    // The callback returns nothing. Its result goes into context.status, which main returns once
    // the parse is over.
    context.status =
        Run_Edit({{o->output},
                  "",
                  [o](const Paths& p) {
                    // The destination is p[0], supplied by Run_Edit, and not o->output; the other
                    // callbacks follow the same rule. Only Run_Edit is told of the dry run, so a
                    // routine handed the option's own path could write the real file even then.
                    return Outcome("GSL_Gob2Lay", GSL_Gob2Lay(o->first.c_str(), p[0].c_str()));
                  }},
                 o->dry_run);
  });

  CLI::App* to_gob = Add_Verb(*layout, "to-gob",
                              "Write layout text (or two, around the first's origin) as a layout "
                              "gob named after its tile",
                              "gsl layout to-gob base.lay extra.lay base.gob");
  // With at least two values required, back() in the callback never meets an empty vector, and at
  // least one input stands before the output.
  to_gob
      ->add_option("LAYOUT [SECOND] OUTPUT", o->paths,
                   "one or two layout texts, then the layout gob to write")
      ->required()
      ->expected(2, 3);
  Add_Dry_Run(to_gob, o->dry_run);
  to_gob->callback([o, &context] {
    // The last value is the output whatever the count: "base.lay base.gob" has one input,
    // "base.lay extra.lay base.gob" has two.
    const Paths& in = o->paths;
    context.status = Run_Edit(
        {{in.back()},
         "",
         [in](const Paths& p) {
           // The size includes the output, so 2 means one layout and 3 means two. Keep in[0] ahead
           // of in[1]: the first layout is the one whose origin is used for both.
           if (in.size() == 2) {
             return Outcome("GSL_Lay2Gob", GSL_Lay2Gob(in[0].c_str(), p[0].c_str()));
           }
           return Outcome("GSL_Lays2Gob", GSL_Lays2Gob(in[0].c_str(), in[1].c_str(), p[0].c_str()));
         }},
        o->dry_run);
  });

  CLI::App* extract =
      Add_Verb(*layout, "extract", "Write a layout gob entry of a container as layout text",
               "gsl layout extract layouts.lib 2e3ee0.gob base.lay");
  extract->add_option("LIBRARY", o->library, kLibraryHelp)->required();
  Add_Text(extract, "NAME", o->name, "the layout gob entry")->required();
  extract->add_option("OUTPUT", o->output, "the layout text to write")->required();
  Add_Dry_Run(extract, o->dry_run);
  extract->callback([o, &context] {
    // Resolved here because o->library is still empty when the verb is registered. The inner
    // function keeps the result, so the routine and the failure text use one path.
    const std::string library = Library_Path(o->library);
    context.status = Run_Edit(
        {{o->output},
         "",
         [o, library](const Paths& p) {
           // Entry name, container, destination: all are plain C strings, so a swapped pair would
           // still compile.
           return Outcome("GSL_Extract_Layout",
                          GSL_Extract_Layout(o->name.c_str(), library.c_str(), p[0].c_str()),
                          Not_In(o->name, library));
         }},
        o->dry_run);
  });

  CLI::App* insert = Add_Verb(*layout, "insert",
                              "Put layout text into a container as a layout gob, replacing its "
                              "tile's entry",
                              "gsl layout insert base.lay layouts.lib --dry-run");
  insert->add_option("LAYOUT", o->first, "the layout text")->required();
  insert->add_option("LIBRARY", o->library, kLibraryHelp)->required();
  Add_Dry_Run(insert, o->dry_run);
  insert->callback([o, &context] {
    // The container is itself the file being edited, so it stands where the other verbs name a
    // separate output.
    context.status = Run_Edit({{Library_Path(o->library)},
                               "",
                               [o](const Paths& p) {
                                 // The container goes first and the layout second, the reverse of
                                 // their order on the command line.
                                 return Outcome("GSL_Insert_Layout",
                                                GSL_Insert_Layout(p[0].c_str(), o->first.c_str()));
                               }},
                              o->dry_run);
  });

  CLI::App* merge = Add_Verb(*layout, "merge", "Merge two layout texts into one",
                             "gsl layout merge base.lay extra.lay both.lay");
  merge->add_option("FIRST", o->first, "the first layout text")->required();
  merge->add_option("SECOND", o->second, "the second layout text")->required();
  merge->add_option("OUTPUT", o->output, "the layout text to write")->required();
  Add_Dry_Run(merge, o->dry_run);
  merge->callback([o, &context] {
    context.status = Run_Edit(
        {{o->output},
         "",
         [o](const Paths& p) {
           // The inputs come first and the destination last.
           return Outcome("GSL_Merge_Layouts",
                          GSL_Merge_Layouts(o->first.c_str(), o->second.c_str(), p[0].c_str()));
         }},
        o->dry_run);
  });

  CLI::App* merge_gobs = Add_Verb(*layout, "merge-gobs", "Merge two layout gobs into one",
                                  "gsl layout merge-gobs base.gob extra.gob both.gob");
  merge_gobs->add_option("FIRST", o->first, "the first layout gob")->required();
  merge_gobs->add_option("SECOND", o->second, "the second layout gob")->required();
  merge_gobs->add_option("OUTPUT", o->output, "the layout gob to write")->required();
  Add_Dry_Run(merge_gobs, o->dry_run);
  merge_gobs->callback([o, &context] {
    context.status = Run_Edit(
        {{o->output},
         "",
         [o](const Paths& p) {
           // Here the destination comes first, unlike in GSL_Merge_Layouts. Copying that call's
           // order would make FIRST the file to write.
           return Outcome("GSL_Merge_Gobs",
                          GSL_Merge_Gobs(p[0].c_str(), o->first.c_str(), o->second.c_str()));
         }},
        o->dry_run);
  });

  CLI::App* mission = Add_Group(app, "mission", "Write mission files from layouts",
                                "gsl mission from-layout base.lay base.mis --title \"Base raid\"");
  // The same heading as for the layout group, so CLI11's help lists both groups together.
  mission->group("Layouts and missions");

  CLI::App* from_layout =
      Add_Verb(*mission, "from-layout",
               "Write the full mission of a layout text: the player's flight "
               "and one unit per object",
               "gsl mission from-layout base.lay base.mis --title \"Base raid\"");
  from_layout->add_option("LAYOUT", o->first, "the layout text")->required();
  from_layout->add_option("OUTPUT", o->output, "the mission file to write")->required();
  Add_Text(from_layout, "-t,--title", o->title, "the mission's title")->required();
  Add_Dry_Run(from_layout, o->dry_run);
  from_layout->callback([o, &context] {
    context.status =
        Run_Edit({{o->output},
                  "",
                  [o](const Paths& p) {
                    // The title follows the destination, as it also does in the two mission
                    // routines that read from a container.
                    return Outcome("GSL_Lay2Mis",
                                   GSL_Lay2Mis(o->first.c_str(), p[0].c_str(), o->title.c_str()));
                  }},
                 o->dry_run);
  });

  // Shares the name extract with the layout verb without a clash, because each hangs from its own
  // group.
  CLI::App* full =
      Add_Verb(*mission, "extract", "Write the full mission of a layout gob entry of a container",
               "gsl mission extract layouts.lib 2e3ee0.gob base.mis --title Raid");
  full->add_option("LIBRARY", o->library, kLibraryHelp)->required();
  Add_Text(full, "NAME", o->name, "the layout gob entry")->required();
  full->add_option("OUTPUT", o->output, "the mission file to write")->required();
  Add_Text(full, "-t,--title", o->title, "the mission's title")->required();
  Add_Dry_Run(full, o->dry_run);
  full->callback([o, &context] {
    const std::string library = Library_Path(o->library);
    context.status =
        Run_Edit({{o->output},
                  "",
                  [o, library](const Paths& p) {
                    return Outcome("GSL_Extract_Mission",
                                   GSL_Extract_Mission(o->name.c_str(), library.c_str(),
                                                       p[0].c_str(), o->title.c_str()),
                                   Not_In(o->name, library));
                  }},
                 o->dry_run);
  });

  CLI::App* head =
      Add_Verb(*mission, "head", "Write the mission head of a layout gob entry of a container",
               "gsl mission head layouts.lib 2e3ee0.gob head.mis --title Raid "
               "--layer CFS3Europe1943");
  head->add_option("LIBRARY", o->library, kLibraryHelp)->required();
  Add_Text(head, "NAME", o->name, "the layout gob entry")->required();
  head->add_option("OUTPUT", o->output, "the mission file to write")->required();
  Add_Text(head, "-t,--title", o->title, "the mission's title")->required();
  head->add_option("--layer", o->layer, "the scenery layer the mission names");
  Add_Dry_Run(head, o->dry_run);
  // The raw head pointer stays valid here: the app owns its subcommands and is still parsing when
  // the callback runs.
  head->callback([o, head, &context] {
    const std::string library = Library_Path(o->library);
    // Asks the parser whether the option was given, since an absent --layer and an empty one both
    // leave o->layer empty.
    const bool has_layer = head->count("--layer") > 0;
    context.status =
        Run_Edit({{o->output},
                  "",
                  [o, library, has_layer](const Paths& p) {
                    // A null layer tells the routine that none was given, while a given one is
                    // passed on even if empty. The flag is captured by value because it is a local
                    // of the outer callback.
                    return Outcome("GSL_Extract_Mission_Head",
                                   GSL_Extract_Mission_Head(o->name.c_str(), library.c_str(),
                                                            p[0].c_str(), o->title.c_str(),
                                                            has_layer ? o->layer.c_str() : nullptr),
                                   Not_In(o->name, library));
                  }},
                 o->dry_run);
  });
}

}  // namespace cli
