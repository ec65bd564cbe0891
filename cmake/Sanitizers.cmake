if(CHAMBERLY_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(CHAMBERLY_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT CHAMBERLY_SANITIZER STREQUAL "")
  message(FATAL_ERROR "CHAMBERLY_SANITIZER must be address, thread or empty")
endif()

if(CHAMBERLY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CHAMBERLY_FUZZ needs clang (use the fuzz preset)")
  endif()
  # Everything is instrumented for coverage; only fuzz executables link the
  # libFuzzer main (see chamberly_fuzz_target).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
