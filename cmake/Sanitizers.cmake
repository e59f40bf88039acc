if(QUARLO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # With clang this tree also holds the libFuzzer programs (fuzz/CMakeLists.txt
  # gives the core libFuzzer's coverage), so the fuzzers reuse the core built
  # for the tests instead of a build of their own.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(QUARLO_BUILD_FUZZ ON)
  endif()
elseif(QUARLO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QUARLO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUARLO_SANITIZE must be empty, address or thread")
endif()
