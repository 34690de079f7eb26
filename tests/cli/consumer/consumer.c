/* Makes a one-entry gob, extracts its entry again and asks for a missing
 * one, in the folder given (else the current one); prints what the library
 * answered. */
#include <gsl/gsl.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  char gob[1024], out[1024];
  FILE* file;
  long size;
  const char* folder = argc > 1 ? argv[1] : ".";
  if (argc > 2) return 2;
  snprintf(gob, sizeof gob, "%s/empty.gob", folder);
  snprintf(out, sizeof out, "%s/copy.gob", folder);
  printf("create %d\n", GSL_Create_Empty_Gob("2e3ee.gob", gob));
  printf("get %d\n", GSL_GetGob("2e3ee.gob", gob, out));
  file = fopen(out, "rb");
  if (file == NULL) return 1;
  fseek(file, 0, SEEK_END);
  size = ftell(file);
  fclose(file);
  printf("size %ld\n", size);
  printf("missing %d\n", GSL_AddGob("nothere.gob", gob));
  printf("reason %s\n", strncmp(GSL_Last_Error(), "GSL_AddGob: ", 12) == 0 ? "given" : "none");
  return 0;
}
