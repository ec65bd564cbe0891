if(CHAMBERLY_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # At exit LeakSanitizer's tracer reads each thread's thread-local blocks.
  # A library with thread-local data that is first loaded at run time gets
  # dynamic blocks, and the tracer misreads the one of ALSA's libasound (the
  # mixer and the audio library bring it in and keep it loaded): it took
  # the main thread's block for a range of 32 GiB and crashed reading it.
  # Loaded with each executable instead, its data is in the static
  # thread-local area, which the tracer reads as it should.
  find_library(CHAMBERLY_ASOUND_LIBRARY asound)
  if(CHAMBERLY_ASOUND_LIBRARY)
    string(APPEND CMAKE_EXE_LINKER_FLAGS
           " -Wl,--push-state,--no-as-needed ${CHAMBERLY_ASOUND_LIBRARY} -Wl,--pop-state")
  endif()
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
