# Installs the integration library as the package "odekit": the static
# library, its public headers under include/ode/, and an exported target
# ode::ode, so that an outside project can write
#
#     find_package(odekit 1.0 REQUIRED)
#     target_link_libraries(my_model PRIVATE ode::ode)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ODEKIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/odekit)

install(TARGETS ode ode_solver EXPORT odekit-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES
    contracts.hpp pause.hpp odeint.hpp lu.hpp rosenbrock.hpp cash_karp.hpp solver.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ode)
# The Rosenbrock kernel and its tables (rosenbrock.hpp is built on them) and
# the rest of the solver face.
install(DIRECTORY solver/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ode/solver
  FILES_MATCHING PATTERN "*.hpp")
# Sensitivities ride on the same kernel and systems.
install(DIRECTORY sensitivity/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ode/sensitivity
  FILES_MATCHING PATTERN "*.hpp")
install(FILES linalg/dense_lu.hpp linalg/band_lu.hpp linalg/entry_map.hpp linalg/dense_system.hpp
    linalg/band_system.hpp linalg/linear_system.hpp linalg/sparse_lu.hpp linalg/sparse_system.hpp
    linalg/low_rank_update.hpp linalg/storage_cost.hpp linalg/storage_choice.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ode/linalg)
install(EXPORT odekit-targets NAMESPACE ode:: DESTINATION ${ODEKIT_CMAKE_DIR})

configure_package_config_file(odekit-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/odekit-config.cmake
  INSTALL_DESTINATION ${ODEKIT_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/odekit-config-version.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/odekit-config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/odekit-config-version.cmake
  DESTINATION ${ODEKIT_CMAKE_DIR})
