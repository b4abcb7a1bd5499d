# The fuzz build's compiler: clang, whose libFuzzer drives the harnesses. Where clang is not
# installed the build goes on with the default compiler, and its one test says that the
# harnesses were skipped, and why, instead of failing to configure.
find_program(NUKO_CLANGXX NAMES clang++ clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++-14)
if(NUKO_CLANGXX)
  set(CMAKE_CXX_COMPILER ${NUKO_CLANGXX} CACHE FILEPATH "C++ compiler of the fuzz build")
endif()
