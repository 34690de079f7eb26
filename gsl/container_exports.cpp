// The exported container routines: GSL_Create_Empty_Gob, GSL_GetGob,
// GSL_AddGob and GSL_RemGob.
#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/arguments.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/scratch.h"

extern "C" {

// Null is turned away before the lambda runs, because passing the name on builds a std::string,
// which must not be given a null pointer.
GSL_API int GSL_Create_Empty_Gob(const char* name, const char* output_path) {
  if (!gsl::All_Given(name, output_path)) return gsl::Null_Argument("GSL_Create_Empty_Gob");
  return gsl::Exported("GSL_Create_Empty_Gob", [&] {
    // A local of the lambda, so the session lasts until Write_Empty_Gob has returned; that
    // function prepares no scratch itself.
    gsl::Scratch_Session scratch;
    if (!scratch.Ok()) return 0;
    return gsl::Write_Empty_Gob(name, gsl::Caller_Path(output_path));
  });
}

GSL_API int GSL_GetGob(const char* name, const char* container_path, const char* output_path) {
  if (!gsl::All_Given(name, container_path, output_path)) return gsl::Null_Argument("GSL_GetGob");
  return gsl::Exported("GSL_GetGob", [&] {
    const std::string container = gsl::Caller_Path(container_path);
    const std::string output = gsl::Caller_Path(output_path);
    // Get_Gob commits an empty output when the entry is missing, so an output naming the container
    // could replace it with an empty file.
    if (!gsl::Output_Is_Not_Input(output, {container})) return 0;
    return gsl::Get_Gob(name, container, output);
  });
}

GSL_API int GSL_AddGob(const char* gob_path, const char* container_path) {
  if (!gsl::All_Given(gob_path, container_path)) return gsl::Null_Argument("GSL_AddGob");
  return gsl::Exported("GSL_AddGob", [&] {
    const std::string gob = gsl::Caller_Path(gob_path);
    const std::string container = gsl::Caller_Path(container_path);
    // The container counts as the output here: Add_Gob rewrites it whole and only reads the gob.
    if (!gsl::Output_Is_Not_Input(container, {gob})) return 0;
    return gsl::Add_Gob(gob, container);
  });
}

GSL_API int GSL_RemGob(const char* name, const char* container_path) {
  if (!gsl::All_Given(name, container_path)) return gsl::Null_Argument("GSL_RemGob");
  // One path is both input and output, so there is nothing to compare; a missing entry gives 0 and
  // the container stays unwritten.
  return gsl::Exported("GSL_RemGob",
                       [&] { return gsl::Rem_Gob(name, gsl::Caller_Path(container_path)); });
}

}  // extern "C"
