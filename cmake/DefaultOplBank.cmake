# The built-in OPL instrument bank: the GENMIDI lump of Debian's Freedoom IWAD (an OP2 bank),
# compiled into the opl library at build time by tools/make_default_opl_bank. The bytes are
# never a file of the repository.
set(MORV_OPL_BANK_IWAD /usr/share/games/doom/freedoom2.wad CACHE FILEPATH
    "The IWAD whose GENMIDI lump becomes the built-in OPL instrument bank")
if(NOT EXISTS ${MORV_OPL_BANK_IWAD})
  message(FATAL_ERROR "The built-in OPL bank needs ${MORV_OPL_BANK_IWAD} (Debian's freedoom package)")
endif()

add_executable(make_default_opl_bank ${CMAKE_SOURCE_DIR}/tools/make_default_opl_bank.cc)
target_compile_options(make_default_opl_bank PRIVATE -Wall -Wextra)

set(MORV_OPL_BANK_SOURCE ${CMAKE_BINARY_DIR}/generated/opl/default_opl_bank.cc)
add_custom_command(OUTPUT ${MORV_OPL_BANK_SOURCE}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/opl
                   COMMAND make_default_opl_bank ${MORV_OPL_BANK_IWAD} ${MORV_OPL_BANK_SOURCE}
                   DEPENDS make_default_opl_bank ${MORV_OPL_BANK_IWAD}
                   COMMENT "Compiling in the GENMIDI lump of ${MORV_OPL_BANK_IWAD} as the built-in OPL bank"
                   VERBATIM)
target_sources(opl PRIVATE ${MORV_OPL_BANK_SOURCE})
