# Tests of the kanji conversion. The fake outside conversion library lands
# in a folder of its own that the session tests put on ZUN_MODULE_PATH; a
# second one lacks an entry.
set(formdef_kanji_tests ${CMAKE_CURRENT_LIST_DIR})
foreach(fake IN ITEMS product partial)
  zun_library(formdef_fake_${fake} SOURCES ${formdef_kanji_tests}/fake_product.cpp
    EXPORTS ${formdef_kanji_tests}/fake_${fake}.exports
    OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests/formdef_${fake} MODULE_NAME J9RNICNV
    DESCRIPTION "test outside conversion library")
  target_include_directories(formdef_fake_${fake} PRIVATE ${CMAKE_SOURCE_DIR}/convert/iconv/include)
endforeach()

zun_test(formdef_kanji_tests
  SOURCES ${formdef_kanji_tests}/code_tables_test.cpp ${formdef_kanji_tests}/text_test.cpp
    ${formdef_kanji_tests}/session_test.cpp
  LINKS formdef_kanji
  RUNTIME_DEPS Q9TVSMDA Q9TVICNV J9MR35IC formdef_fake_product formdef_fake_partial)
if(TARGET formdef_kanji_tests)
  target_include_directories(formdef_kanji_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../src)
  target_compile_definitions(formdef_kanji_tests PRIVATE
    FORMDEF_FAKE_PRODUCT_DIR="${CMAKE_BINARY_DIR}/tests/formdef_product"
    FORMDEF_FAKE_PARTIAL_DIR="${CMAKE_BINARY_DIR}/tests/formdef_partial")
endif()

# MB/s of the built-in conversions beside the C library's iconv.
if(TARGET benchmark::benchmark AND NOT ZUN_ONLY_THREAD_TESTS)
  add_executable(formdef_kanji_bench ${CMAKE_CURRENT_LIST_DIR}/../../bench/kanji_bench.cpp)
  target_include_directories(formdef_kanji_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../src)
  target_link_libraries(formdef_kanji_bench PRIVATE formdef_kanji benchmark::benchmark)
  set_target_properties(formdef_kanji_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
    BUILD_RPATH "${ZUN_BIN_DIR}")
endif()
