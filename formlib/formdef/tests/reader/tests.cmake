# The reader and writer's tests (gathered by ../../CMakeLists.txt).
set(FORMDEF_READER_TESTS ${CMAKE_CURRENT_LIST_DIR})
zun_test(Q9TVSMDA_reader_tests
  SOURCES
    ${FORMDEF_READER_TESTS}/header_file_test.cpp
    ${FORMDEF_READER_TESTS}/generated_form_test.cpp
    ${FORMDEF_READER_TESTS}/paths_test.cpp
    ${FORMDEF_READER_TESTS}/queries_test.cpp
    ${FORMDEF_READER_TESTS}/pools_test.cpp
    ${FORMDEF_READER_TESTS}/elements_test.cpp
    ${FORMDEF_READER_TESTS}/strings_test.cpp
    ${FORMDEF_READER_TESTS}/writer_test.cpp
  LINKS Q9TVSMDA q9tvura0)
if(TARGET Q9TVSMDA_reader_tests)
  target_include_directories(Q9TVSMDA_reader_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()

# fcrmain on mutated generated forms; the corpus holds generated forms.
zun_fuzz(Q9TVSMDA_fcrmain_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../../fuzz/fcrmain_fuzz.cpp
  LINKS Q9TVSMDA q9tvura0
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/../../fuzz/corpus)
