include(GoogleTest)

# brimvale_test(NAME SOURCES... LIBS ... [XCB]): one GoogleTest program of a layer, registered
# with CTest on Qt's offscreen platform. XCB registers every test once more as "xcb.<test>",
# run on a private Xvfb that the test program starts and ends (what only a real display shows).
function(brimvale_test name)
  cmake_parse_arguments(T "XCB" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} brimvale_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(T_XCB)
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      TEST_PREFIX "xcb."
      PROPERTIES ENVIRONMENT "BRIMVALE_XVFB=1" TIMEOUT 120 LABELS xcb)
  endif()
endfunction()
