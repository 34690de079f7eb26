/* Compiled as C against the public header and linked against the shared
 * library: calls a routine with null arguments, which must give 0 and
 * leave a reason. */
#include "gsl/gsl.h"

int main(void) {
  if (GSL_GetGob(0, 0, 0) != 0) return 1;
  if (GSL_AddGob(0, 0) != 0) return 1;
  /* The reason is plain C text, set by the failure above. */
  if (GSL_Last_Error() == 0 || GSL_Last_Error()[0] == '\0') return 1;
  return 0;
}
