// One QtTest executable for the projects area, running each test class in turn.
#include <initializer_list>

// Declared by hand, so each signature must match its definition in the class's own .cpp file.
int RunProjectTreeTest(int argc, char** argv);
int RunProjectsFileTest(int argc, char** argv);
int RunProjectsFileFailuresTest(int argc, char** argv);
int RunProjectsFileKeepingTest(int argc, char** argv);
int RunTreeQueriesTest(int argc, char** argv);
int RunBadInputTest(int argc, char** argv);
int RunOtherWindowsTest(int argc, char** argv);

int main(int argc, char** argv) {
  int failed = 0;
  for (auto run :
       {RunProjectTreeTest, RunProjectsFileTest, RunProjectsFileFailuresTest,
        RunProjectsFileKeepingTest, RunTreeQueriesTest, RunBadInputTest, RunOtherWindowsTest}) {
    // Adds each class's result without stopping, so a failure early in the list doesn't keep later
    // classes from running.
    failed += run(argc, argv);
  }
  // Collapsed to 0 or 1 because POSIX keeps only the low eight bits of an exit status: a sum of
  // 256 would read as success.
  return failed == 0 ? 0 : 1;
}
