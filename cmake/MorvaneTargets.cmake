# Helpers that turn the source folders into libraries, the program and test executables.
# Sources are found by globbing, so adding a module needs no edit here.

set(MORV_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/source_files)

# Flags of the engine's own code: warnings on, no exceptions, no RTTI.
set(MORV_ENGINE_FLAGS -Wall -Wextra -fno-exceptions -fno-rtti)
if(MORV_FUZZ)
  # The fuzz targets' fatal path unwinds back to the target (tests/fuzz/fuzz_support.h).
  set(MORV_ENGINE_FLAGS -Wall -Wextra -fexceptions -fno-rtti)
endif()

# Every library that has sources becomes a static library named after its folder.
# Libraries without sources yet become empty interface targets, so links stay valid.
function(morv_add_library name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${MORV_SOURCE_ROOT}/${name}/*.cc ${MORV_SOURCE_ROOT}/${name}/*.c)
  list(FILTER sources EXCLUDE REGEX ".*/program_main\\.cc$")
  set(links)
  foreach(link ${ARG_LINKS})
    if(TARGET ${link} OR NOT link MATCHES "^(kri|ddf|vxbsp|coal|opl|kxp|mpeg|sid|dehacked|morv)$")
      list(APPEND links ${link})
    endif()
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_compile_options(${name} PRIVATE ${MORV_ENGINE_FLAGS})
    target_include_directories(${name} PUBLIC ${MORV_SOURCE_ROOT} ${STB_INCLUDE_DIR})
    target_link_libraries(${name} PUBLIC ${links})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${MORV_SOURCE_ROOT} ${STB_INCLUDE_DIR})
    target_link_libraries(${name} INTERFACE ${links})
  endif()
  # The node builder must give byte-identical output everywhere: no fused multiply-add.
  # Outside debug builds it is optimised further: it runs at every start with a new WAD,
  # and -O3 keeps every floating-point result as it is.
  if(name STREQUAL "vxbsp" AND sources)
    target_compile_options(${name} PRIVATE -ffp-contract=off -fno-fast-math
                           $<$<NOT:$<CONFIG:Debug>>:-O3>)
  endif()
  # The OPL chip emulator runs every operator 49716 times a second on the audio thread: all
  # integer work, optimised further outside debug builds.
  if(name STREQUAL "opl" AND sources)
    target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
  endif()
  # The MPEG decoder works through every sample of every picture: all integer work, optimised
  # further outside debug builds.
  if(name STREQUAL "mpeg" AND sources)
    target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
  endif()
  # The level records and the world are exact in single precision as written: every height
  # and position comparison of the game must come out the same on every build.
  if(name STREQUAL "morv" AND sources)
    set(exact_sources ${sources})
    list(FILTER exact_sources INCLUDE REGEX "/morv/(level|world)/")
    if(exact_sources)
      set_source_files_properties(${exact_sources} PROPERTIES
                                  COMPILE_OPTIONS "-ffp-contract=off;-fno-fast-math")
    endif()
  endif()
endfunction()

# The program: source_files/morv/program/program_main.cc with the morv library.
function(morv_add_program)
  set(main_source ${MORV_SOURCE_ROOT}/morv/program/program_main.cc)
  if(EXISTS ${main_source})
    add_executable(morvane ${main_source})
    target_compile_options(morvane PRIVATE ${MORV_ENGINE_FLAGS})
    target_link_libraries(morvane PRIVATE morv)
    set_target_properties(morvane PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
endfunction()
