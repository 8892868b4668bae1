# Build functions shared by every deliverable.
#
# Every shared library of the system builds as <Name>.so in ${ZUN_BIN_DIR}
# (no lib prefix, case kept), carries a module descriptor (export table,
# attach entry, resources) and a version block that the layer reads from the
# file without loading it.

set(ZUN_BIN_DIR ${CMAKE_BINARY_DIR}/bin CACHE INTERNAL "")
set(ZUN_GEN_DIR ${CMAKE_BINARY_DIR}/generated CACHE INTERNAL "")
set(ZUN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
set(ZUN_COMPANY "Halvex" CACHE STRING "CompanyName of the version blocks")
set(ZUN_PRODUCT "ZUN" CACHE STRING "ProductName of the version blocks")
set(ZUN_FILE_VERSION "5.2.0.0" CACHE STRING "FileVersion of the version blocks")

string(TOLOWER "${CMAKE_BUILD_TYPE}" ZUN_BUILD_TYPE)
# The tsan configuration builds only the tests labelled "threads" and what
# they need; everything else stays out of its default target.
if(ZUN_BUILD_TYPE STREQUAL "tsan")
  set(ZUN_ONLY_THREAD_TESTS ON)
else()
  set(ZUN_ONLY_THREAD_TESTS OFF)
endif()

file(MAKE_DIRECTORY ${ZUN_BIN_DIR} ${ZUN_GEN_DIR})

# Escapes TEXT for a C string literal (UTF-8 passes through).
function(_zun_c_escape out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Reads an export table file: one export a line, "name ordinal [symbol]
# [DATA]", "-" for no ordinal, DATA for a variable, "#" starts a comment.
# Sets <prefix>_NAMES, <prefix>_ORDINALS, <prefix>_SYMBOLS and <prefix>_KINDS.
function(_zun_read_exports prefix file)
  set(names "")
  set(ordinals "")
  set(symbols "")
  set(kinds "")
  if(file)
    file(STRINGS ${file} lines)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "#.*$" "" line "${line}")
      string(STRIP "${line}" line)
      if(line STREQUAL "")
        continue()
      endif()
      string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
      set(kind FUNCTION)
      list(GET fields -1 mark)
      if(mark STREQUAL "DATA")
        set(kind DATA)
        list(REMOVE_AT fields -1)
      endif()
      list(LENGTH fields n)
      list(GET fields 0 name)
      set(ordinal "-")
      set(symbol "${name}")
      if(n GREATER 1)
        list(GET fields 1 ordinal)
      endif()
      if(n GREATER 2)
        list(GET fields 2 symbol)
      endif()
      list(APPEND names "${name}")
      list(APPEND ordinals "${ordinal}")
      list(APPEND symbols "${symbol}")
      list(APPEND kinds "${kind}")
    endforeach()
  endif()
  set(${prefix}_NAMES "${names}" PARENT_SCOPE)
  set(${prefix}_ORDINALS "${ordinals}" PARENT_SCOPE)
  set(${prefix}_SYMBOLS "${symbols}" PARENT_SCOPE)
  set(${prefix}_KINDS "${kinds}" PARENT_SCOPE)
endfunction()

# Writes the module descriptor source of NAME and, for deliverables, the
# version script that keeps every other symbol hidden.
function(_zun_module_source target name suffix exports description kind weak)
  _zun_read_exports(EX "${exports}")
  set(decls "")
  set(rows "")
  set(globals "ZunModule_${name};")
  list(LENGTH EX_NAMES count)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      list(GET EX_NAMES ${i} n)
      list(GET EX_ORDINALS ${i} o)
      list(GET EX_SYMBOLS ${i} s)
      list(GET EX_KINDS ${i} k)
      if(o STREQUAL "-")
        set(o 0)
      endif()
      if(k STREQUAL "DATA")
        string(APPEND decls "extern \"C\" ${weak} char ${s};\n")
      else()
        string(APPEND decls "extern \"C\" ${weak} void ${s}();\n")
      endif()
      string(APPEND rows "  {\"${n}\", ${o}, reinterpret_cast<void*>(&${s})},\n")
      string(APPEND globals " ${s};")
    endforeach()
  endif()
  string(TOUPPER "${suffix}" suffix)
  _zun_c_escape(desc "${description}")
  set(version_text "ZUNVER1\nFileVersion=${ZUN_FILE_VERSION}\nProductVersion=${ZUN_FILE_VERSION}\nCompanyName=${ZUN_COMPANY}\nProductName=${ZUN_PRODUCT}\nFileDescription=${description}\nInternalName=${name}\nOriginalFilename=${name}${suffix}\nLegalCopyright=Copyright (C) ${ZUN_COMPANY}\nComments=\n")
  _zun_c_escape(version_text "${version_text}")
  set(ZUN_NAME "${name}")
  set(ZUN_FILE_NAME "${name}${suffix}")
  set(ZUN_KIND "${kind}")
  if(NOT DEFINED ZUN_FLAGS)
    set(ZUN_FLAGS 0)
  endif()
  set(ZUN_EXPORT_DECLS "${decls}")
  set(ZUN_EXPORT_ROWS "${rows}")
  set(ZUN_VERSION_TEXT "${version_text}")
  configure_file(${ZUN_CMAKE_DIR}/module_descriptor.cpp.in
                 ${ZUN_GEN_DIR}/${target}/module_descriptor.cpp @ONLY)
  file(WRITE ${ZUN_GEN_DIR}/${target}/exports.map.tmp "{\n  global: ${globals}\n  local: *;\n};\n")
  configure_file(${ZUN_GEN_DIR}/${target}/exports.map.tmp ${ZUN_GEN_DIR}/${target}/exports.map COPYONLY)
  if(exports)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${exports})
  endif()
endfunction()

# zun_library(<Name> SOURCES ... [EXPORTS file] [ALIASES name ...]
#             [LINKS target ...] [SUFFIX .DLL] [DESCRIPTION text]
#             [LAYER] [OUTPUT_DIR dir])
# LAYER marks a library of the Windows stand-in layer: its symbols are made
# visible by its own headers, and the export table only serves GetProcAddress.
# zun_layer_exports(<var> <header>... [EXCEPT <regex>])
# The export table of a stand-in library, which GetProcAddress searches:
# every function its headers declare with W32API. Sets <var> to the
# generated file's path; headers matching EXCEPT are passed over.
function(zun_layer_exports var)
  cmake_parse_arguments(ARG "" "EXCEPT" "" ${ARGN})
  get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(file ${ZUN_GEN_DIR}/${dir}/exports.txt)
  set(text "")
  foreach(header IN LISTS ARG_UNPARSED_ARGUMENTS)
    if(ARG_EXCEPT AND header MATCHES "${ARG_EXCEPT}")
      continue()
    endif()
    file(READ ${header} content)
    string(REGEX MATCHALL "W32API[^;(\"#]*[ *]([A-Za-z_][A-Za-z_0-9]*)\\(" decls "${content}")
    foreach(decl IN LISTS decls)
      string(REGEX REPLACE ".*[ *]([A-Za-z_][A-Za-z_0-9]*)\\($" "\\1" name "${decl}")
      string(APPEND text "${name} -\n")
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  endforeach()
  file(WRITE ${file}.tmp "${text}")
  configure_file(${file}.tmp ${file} COPYONLY)
  set(${var} ${file} PARENT_SCOPE)
endfunction()

function(zun_library name)
  cmake_parse_arguments(Z "LAYER" "EXPORTS;SUFFIX;DESCRIPTION;OUTPUT_DIR;MODULE_NAME" "SOURCES;ALIASES;LINKS;PRIVATE_LINKS"
    ${ARGN})
  # MODULE_NAME: the module's file name when the target is named otherwise
  # (a test's stand-in for a deliverable of the same name).
  if(NOT Z_MODULE_NAME)
    set(Z_MODULE_NAME ${name})
  endif()
  if(NOT Z_SUFFIX)
    set(Z_SUFFIX ".DLL")
  endif()
  if(NOT Z_OUTPUT_DIR)
    set(Z_OUTPUT_DIR ${ZUN_BIN_DIR})
  endif()
  if(Z_EXPORTS)
    get_filename_component(Z_EXPORTS ${Z_EXPORTS} ABSOLUTE)
  endif()
  # The layer's table is made from its headers; an entry whose function is
  # not (yet) defined answers GetProcAddress with 127 instead of failing the link.
  set(weak "")
  if(Z_LAYER)
    set(weak "__attribute__((weak))")
  endif()
  _zun_module_source(${name} ${Z_MODULE_NAME} "${Z_SUFFIX}" "${Z_EXPORTS}" "${Z_DESCRIPTION}" 1 "${weak}")
  add_library(${name} SHARED ${Z_SOURCES} ${ZUN_GEN_DIR}/${name}/module_descriptor.cpp)
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${Z_MODULE_NAME} SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${Z_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  if(NOT Z_LAYER)
    target_link_options(${name} PRIVATE "-Wl,--version-script=${ZUN_GEN_DIR}/${name}/exports.map")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${ZUN_GEN_DIR}/${name}/exports.map)
  endif()
  # Every library names what it links. (Clang's fuzzing runtime lives in the
  # program, so the fuzz configuration leaves sanitizer symbols to it.)
  if(NOT ZUN_BUILD_TYPE STREQUAL "fuzz")
    target_link_options(${name} PRIVATE "-Wl,--no-undefined")
  endif()
  if(NOT name STREQUAL "w32base")
    target_link_libraries(${name} PUBLIC w32base)
  endif()
  if(Z_LINKS)
    target_link_libraries(${name} PUBLIC ${Z_LINKS})
  endif()
  if(Z_PRIVATE_LINKS)
    target_link_libraries(${name} PRIVATE ${Z_PRIVATE_LINKS})
  endif()
  foreach(alias IN LISTS Z_ALIASES)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${name}.so ${Z_OUTPUT_DIR}/${alias}.so
      VERBATIM)
  endforeach()
  if(ZUN_ONLY_THREAD_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  if(Z_OUTPUT_DIR STREQUAL ZUN_BIN_DIR)
    install(TARGETS ${name} LIBRARY DESTINATION bin)
  endif()
endfunction()

# zun_program(<Name> SOURCES ... [LINKS target ...] [DESCRIPTION text]
#             [OUTPUT_DIR dir] [CONSOLE])
# CONSOLE marks a program that runs in a console: its message boxes are also
# written to standard error.
function(zun_program name)
  cmake_parse_arguments(Z "CONSOLE" "DESCRIPTION;OUTPUT_DIR;EXPORTS" "SOURCES;LINKS" ${ARGN})
  set(ZUN_FLAGS 0)
  if(Z_CONSOLE)
    set(ZUN_FLAGS ZUN_MODULE_CONSOLE)
  endif()
  if(NOT Z_OUTPUT_DIR)
    set(Z_OUTPUT_DIR ${ZUN_BIN_DIR})
  endif()
  if(Z_EXPORTS)
    get_filename_component(Z_EXPORTS ${Z_EXPORTS} ABSOLUTE)
  endif()
  _zun_module_source(${name} ${name} ".EXE" "${Z_EXPORTS}" "${Z_DESCRIPTION}" 2 "")
  file(WRITE ${ZUN_GEN_DIR}/${name}/dynamic.list "{ ZunModule_${name}; };\n")
  add_executable(${name} ${Z_SOURCES} ${ZUN_GEN_DIR}/${name}/module_descriptor.cpp)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${Z_OUTPUT_DIR}
    BUILD_RPATH "${ZUN_BIN_DIR}" INSTALL_RPATH "$ORIGIN")
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_options(${name} PRIVATE "-Wl,--dynamic-list=${ZUN_GEN_DIR}/${name}/dynamic.list")
  target_link_libraries(${name} PRIVATE w32base ${Z_LINKS})
  if(ZUN_ONLY_THREAD_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  if(Z_OUTPUT_DIR STREQUAL ZUN_BIN_DIR)
    install(TARGETS ${name} RUNTIME DESTINATION bin)
  endif()
endfunction()

# zun_test(<Name> SOURCES ... [LINKS target ...] [LABELS label ...]
#          [RUNTIME_DEPS target ...])
# One GoogleTest executable of a deliverable. RUNTIME_DEPS are modules and
# programs the tests load or start at run time. Tests labelled "threads" also
# run under ThreadSanitizer.
function(zun_test name)
  cmake_parse_arguments(Z "" "" "SOURCES;LINKS;LABELS;RUNTIME_DEPS" ${ARGN})
  list(FIND Z_LABELS threads has_threads)
  if(ZUN_ONLY_THREAD_TESTS AND has_threads EQUAL -1)
    return()
  endif()
  _zun_module_source(${name} ${name} ".EXE" "" "test program" 2 "")
  file(WRITE ${ZUN_GEN_DIR}/${name}/dynamic.list "{ ZunModule_${name}; };\n")
  add_executable(${name} ${Z_SOURCES} ${ZUN_GEN_DIR}/${name}/module_descriptor.cpp)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${ZUN_BIN_DIR}")
  target_link_options(${name} PRIVATE "-Wl,--dynamic-list=${ZUN_GEN_DIR}/${name}/dynamic.list")
  target_link_libraries(${name} PRIVATE w32base zun_testmain ${Z_LINKS} GTest::gtest)
  target_compile_definitions(${name} PRIVATE
    ZUN_TEST_BIN_DIR="${ZUN_BIN_DIR}"
    ZUN_TEST_OUT_DIR="${CMAKE_BINARY_DIR}/tests"
    ZUN_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(dep IN LISTS Z_RUNTIME_DEPS)
    add_dependencies(${name} ${dep})
  endforeach()
  if(NOT Z_LABELS)
    set(Z_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${Z_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# zun_fuzz(<name> SOURCES ... [LINKS target ...] CORPUS folder)
# A fuzz target: SOURCES define LLVMFuzzerTestOneInput. Every build makes
# <name>_replay, a test that runs each file of the corpus through the target,
# so that the sanitizer run covers the parser. A build configured with clang
# and -DZUN_FUZZ=ON (scripts/fuzz) also makes <name>, a libFuzzer program.
# Both work in a fresh ZUN_HOME made from the default home; fuzz_support.h
# (win32/testmain) holds what targets share.
# zun_bench(<name> SOURCES <src>... LINKS <lib>... [DEPENDS <target>...])
# A benchmark program (Google Benchmark), built into bench/ beside the
# system's modules it loads, and left out of thread-only builds. Nothing
# when Google Benchmark is not installed.
function(zun_bench name)
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench/include)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
    BUILD_RPATH "${ZUN_BIN_DIR}")
  if(ZUN_ONLY_THREAD_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

function(zun_fuzz name)
  cmake_parse_arguments(Z "" "CORPUS" "SOURCES;LINKS" ${ARGN})
  get_filename_component(corpus ${Z_CORPUS} ABSOLUTE)
  if(ZUN_FUZZ)
    add_executable(${name} ${Z_SOURCES} ${PROJECT_SOURCE_DIR}/win32/testmain/fuzz_home.cpp)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE w32base zun_testhome ${Z_LINKS})
    set_target_properties(${name} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz BUILD_RPATH "${ZUN_BIN_DIR}")
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.corpus "${corpus}\n")  # read by scripts/fuzz
  endif()
  if(ZUN_ONLY_THREAD_TESTS)
    return()
  endif()
  add_executable(${name}_replay ${Z_SOURCES})
  target_link_libraries(${name}_replay PRIVATE w32base zun_fuzzreplay ${Z_LINKS})
  set_target_properties(${name}_replay PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests BUILD_RPATH "${ZUN_BIN_DIR}")
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${corpus})
  set_tests_properties(${name}_replay PROPERTIES LABELS fuzz)
endfunction()

# zun_cp932_header(<target> <input.txt> <header-name> <symbol>)
# Converts a UTF-8 text table (number TAB text) into a generated header of
# code page 932 literals that <target>'s sources include as <header-name>.
function(zun_cp932_header target input header symbol)
  get_filename_component(input ${input} ABSOLUTE)
  set(out ${ZUN_GEN_DIR}/${target}/include/${header})
  add_custom_command(OUTPUT ${out}
    COMMAND zun_cp932gen ${input} ${out} ${symbol}
    DEPENDS zun_cp932gen ${input}
    COMMENT "Code page 932 texts ${header}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${ZUN_GEN_DIR}/${target}/include)
endfunction()

# zun_type_library(<target> <description.txt>)
# Compiles a type library description (docs/com.md gives the grammar) into
# the layer's type library format and into a header <stem>.h of its members,
# DISPIDs and bytes (kTypeLibrary, the module's resource TYPELIB 1) that
# <target>'s sources include; the file <stem>.tlb lands beside the header.
function(zun_type_library target input)
  get_filename_component(input ${input} ABSOLUTE)
  get_filename_component(stem ${input} NAME_WE)
  set(dir ${ZUN_GEN_DIR}/${target}/include)
  add_custom_command(OUTPUT ${dir}/${stem}.h ${dir}/${stem}.tlb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND zun_typelibgen ${input} ${dir}/${stem}.h ${dir}/${stem}.tlb
    DEPENDS zun_typelibgen ${input}
    COMMENT "Type library ${stem}"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${stem}.h)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# zun_resources(<target> <description.txt>)
# Compiles a resource description (docs/resources.md gives the grammar:
# string tables, dialog templates, bitmaps and icons written as text) into
# <target>'s resource tables (ZUN_MODULE_RESOURCES; the target declares none
# of its own) and into a header <stem>.h of the names the description
# defines, which <target>'s sources include. A fault of the description
# stops the build naming its file and line. The files of data resources are
# looked up beside the description, then in the DATA_DIRS (files the build
# makes, named in DEPENDS).
function(zun_resources target input)
  cmake_parse_arguments(RES "" "" "DATA_DIRS;DEPENDS" ${ARGN})
  get_filename_component(input ${input} ABSOLUTE)
  get_filename_component(stem ${input} NAME_WE)
  set(dir ${ZUN_GEN_DIR}/${target}/resources)
  add_custom_command(OUTPUT ${dir}/${stem}.cpp ${dir}/${stem}.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND zun_rcgen ${input} ${dir}/${stem}.cpp ${dir}/${stem}.h ${RES_DATA_DIRS}
    DEPENDS zun_rcgen ${input} ${RES_DEPENDS}
    COMMENT "Resources ${stem}"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${stem}.cpp ${dir}/${stem}.h)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
