# The CMake package a host finds with find_package(TarnCfgRemPlugin), and
# the two install components: Runtime (the plugin, the stand-in TarnCfg when
# built, plugin-host), what a host deploys; Development (headers, import
# libraries, this package).
include(CMakePackageConfigHelpers)

set(TARN_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TarnCfgRemPlugin)
install(EXPORT TarnCfgRemPluginTargets
    NAMESPACE TarnCfgRemPlugin::
    DESTINATION ${TARN_PACKAGE_DIR}
    COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TarnCfgRemPluginConfig.cmake.in
    ${PROJECT_BINARY_DIR}/TarnCfgRemPluginConfig.cmake
    INSTALL_DESTINATION ${TARN_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarnCfgRemPluginConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/TarnCfgRemPluginConfig.cmake
    ${PROJECT_BINARY_DIR}/TarnCfgRemPluginConfigVersion.cmake
    DESTINATION ${TARN_PACKAGE_DIR}
    COMPONENT Development)
