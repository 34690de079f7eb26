/*
 * Points the process's own standard input at one object after another and checks how the platform
 * layer classifies each.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

using platform::Stream_Kind;

// What standard input is connected to, with it connected in turn to a pipe,
// a file and nothing; it is given back afterwards.
TEST(Console, StandardStreamKinds) {
#ifdef _WIN32
  HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  SetStdHandle(STD_INPUT_HANDLE, read);
  EXPECT_EQ(platform::Standard_Input_Kind(), Stream_Kind::kRedirected);
  // Null and INVALID_HANDLE_VALUE are the two values GetStdHandle itself can return when there is
  // no usable input, so both must read as none.
  SetStdHandle(STD_INPUT_HANDLE, nullptr);
  EXPECT_EQ(platform::Standard_Input_Kind(), Stream_Kind::kNone);
  SetStdHandle(STD_INPUT_HANDLE, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::Standard_Input_Kind(), Stream_Kind::kNone);
  HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  SetStdHandle(STD_INPUT_HANDLE, nul);
  EXPECT_EQ(platform::Standard_Input_Kind(), Stream_Kind::kTerminal);  // a character device
  SetStdHandle(STD_INPUT_HANDLE, saved);
  CloseHandle(nul);
  CloseHandle(read);
  CloseHandle(write);
#else
  // The dup2 calls below replace descriptor 0, so this duplicate is what keeps the first input
  // open until the end.
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_GE(dup2(pipe_ends[0], STDIN_FILENO), 0);
  EXPECT_EQ(platform::Standard_Input_Kind(), Stream_Kind::kRedirected);
  const int file = open("/proc/self/exe", O_RDONLY);
  ASSERT_GE(file, 0);
  ASSERT_GE(dup2(file, STDIN_FILENO), 0);
  EXPECT_EQ(platform::Standard_Input_Kind(), Stream_Kind::kRedirected);
  close(STDIN_FILENO);
  EXPECT_EQ(platform::Standard_Input_Kind(), Stream_Kind::kNone);
  // Descriptor 0 is free after the close above and open returns the lowest free number, so
  // terminal is normally 0 itself. The dup2 then changes nothing, and close(terminal) empties
  // descriptor 0 again until saved is put back.
  const int terminal = open("/dev/tty", O_RDONLY | O_NOCTTY);
  if (terminal >= 0) {  // a controlling terminal, where the test run has one
    ASSERT_GE(dup2(terminal, STDIN_FILENO), 0);
    EXPECT_EQ(platform::Standard_Input_Kind(), Stream_Kind::kTerminal);
    close(terminal);
  }
  ASSERT_GE(dup2(saved, STDIN_FILENO), 0);
  for (const int fd : {saved, file, pipe_ends[0], pipe_ends[1]}) close(fd);
#endif
}
