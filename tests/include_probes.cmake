# SPDX-License-Identifier: MIT
# The include roots hold: a source of a front end reaches another layer only through that
# layer's include/ folder. Each probe is a one-line source that the compiler preprocesses,
# where headers are looked up, with a target's own include folders and definitions (its link
# libraries' included), as ctest runs it:
#   songdl_reach(NAME TARGETS target... INCLUDE "<line>")    expects the compiler to find the header
#   songdl_no_reach(NAME TARGETS target... INCLUDE "<line>") expects it not to find exactly that header
# A reach beside each no-reach proves that the compile itself works, so a no-reach fails for
# its header alone.

set(include_probe_dir ${CMAKE_CURRENT_BINARY_DIR}/include_probes)

function(songdl_include_probe name target include)
  set(source ${include_probe_dir}/${name}_${target}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include ${include}\n")
  set(includes $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  set(definitions $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  add_test(NAME include_probe_${name}_${target}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fPIC -E -o /dev/null
            "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
            "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>"
            ${source}
    COMMAND_EXPAND_LISTS)
  set_tests_properties(include_probe_${name}_${target} PROPERTIES LABELS include_roots TIMEOUT 60)
endfunction()

function(songdl_reach name)
  cmake_parse_arguments(PARSE_ARGV 1 probe "" INCLUDE TARGETS)
  foreach(target IN LISTS probe_TARGETS)
    songdl_include_probe(${name} ${target} "${probe_INCLUDE}")
  endforeach()
endfunction()

function(songdl_no_reach name)
  cmake_parse_arguments(PARSE_ARGV 1 probe "" INCLUDE TARGETS)
  string(REGEX REPLACE "^[\"<](.*)[\">]$" "\\1" header "${probe_INCLUDE}")
  string(REPLACE "." "\\." header "${header}")
  foreach(target IN LISTS probe_TARGETS)
    songdl_include_probe(${name} ${target} "${probe_INCLUDE}")
    # The compiler's own words for a header it cannot find (GCC's, then clang's): any other
    # failure, or a compile that succeeds, fails the probe.
    set_tests_properties(include_probe_${name}_${target} PROPERTIES
      PASS_REGULAR_EXPRESSION "${header}: No such file or directory|'${header}' file not found")
  endforeach()
endfunction()

# Each front end reaches its own headers by their own names, the layers below through their
# roots, and songdl's option table ("songdl/…") where it links it.
songdl_reach(own_header TARGETS songdl_cli songdl INCLUDE [["report.h"]])
songdl_reach(own_header TARGETS songdl_app song-downloader INCLUDE [["startup.h"]])
songdl_reach(core_root TARGETS songdl_cli songdl_flows INCLUDE [["core/track_queue.h"]])
songdl_reach(client_root TARGETS songdl_cli songdl_notice INCLUDE [["client/settings.h"]])
songdl_reach(option_table TARGETS songdl_cli song-downloader INCLUDE [["songdl/option_table.h"]])
songdl_reach(handlers_root TARGETS songdl_app INCLUDE [["handlers/state.h"]])
songdl_reach(window_root TARGETS test_widgets INCLUDE [["window/window.h"]])

# No front end reaches another's own headers, nor a service library's private ones.
songdl_no_reach(flows_to_cli TARGETS songdl_flows INCLUDE [["cli/options.h"]])
songdl_no_reach(cli_to_flows TARGETS songdl_cli songdl INCLUDE [["flows/state.h"]])
songdl_no_reach(cli_to_handlers TARGETS songdl_cli INCLUDE [["handlers/state.h"]])
songdl_no_reach(app_to_cli TARGETS songdl_app song-downloader INCLUDE [["cli/report.h"]])
songdl_no_reach(app_to_cli_own TARGETS song-downloader INCLUDE [["report.h"]])
songdl_no_reach(cli_to_core_private TARGETS songdl_cli songdl INCLUDE [["service/core/container_probe.h"]])
songdl_no_reach(cli_to_core_private_own TARGETS songdl_cli INCLUDE [["container_probe.h"]])
songdl_no_reach(cli_to_client_private TARGETS songdl_cli songdl INCLUDE [[<service/client/platform/settings_place.h>]])
songdl_no_reach(tests_to_cli TARGETS test_widgets INCLUDE [["cli/report.h"]])
