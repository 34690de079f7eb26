/* Compiled as C against the public header and linked against the shared
 * library: calls a routine with null arguments, which must give 0 and
 * leave a reason. */
#include "gsl/gsl.h"

int main(void) {
  if (GSL_GetGob(0, 0, 0) != 0) return 1;
  if (GSL_AddGob(0, 0) != 0) return 1;
  /* The reason is plain C text, set by the failure above. */
  if (GSL_Last_Error() == 0 || GSL_Last_Error()[0] == '\0') return 1;
  /* A null pointer is a value the routine cannot take. */
  if (GSL_Last_Error_Code() != GSL_ERROR_INVALID_VALUE) return 1;
  if (GSL_Create_Empty_Gob("00000.gob", "header_c.gob") != 1) return 1;
  if (GSL_Last_Error_Code() != GSL_ERROR_NONE) return 1;
  return 0;
}
