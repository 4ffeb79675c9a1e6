# bench_beagle_compare needs the BEAGLE library (Debian: libhmsbeagle-dev, which
# scripts/install-deps installs where it can); without it the program is not built.
find_path(HMSBEAGLE_INCLUDE_DIR libhmsbeagle/beagle.h PATH_SUFFIXES libhmsbeagle-1)
find_library(HMSBEAGLE_LIBRARY hmsbeagle)
if(HMSBEAGLE_INCLUDE_DIR AND HMSBEAGLE_LIBRARY)
  add_executable(bench_beagle_compare ${src})
  target_link_libraries(bench_beagle_compare PRIVATE quorv_core ${HMSBEAGLE_LIBRARY})
  target_include_directories(bench_beagle_compare PRIVATE ${CMAKE_SOURCE_DIR}/tests/common
    ${HMSBEAGLE_INCLUDE_DIR})
else()
  message(STATUS "BEAGLE (libhmsbeagle-dev) not found: bench_beagle_compare is not built")
endif()
