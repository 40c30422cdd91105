# Cross-compiles the same sources as a 64-bit Windows program. Used to run the test suite
# on machines whose kernel cannot execute 32-bit code (there Wine can only run 64-bit programs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
