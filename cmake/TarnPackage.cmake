# The CMake package a host finds with find_package(TarnCfgRemPlugin), and
# the install components: Runtime (the plugin, plugin-host), what a host
# deploys; Development (headers, import libraries, this package); and,
# only when named, StandIn (the stand-in TarnCfg and its part of the
# package), never where a host deploys the real one.
include(CMakePackageConfigHelpers)

set(TARN_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TarnCfgRemPlugin)
install(EXPORT TarnCfgRemPluginTargets
    NAMESPACE TarnCfgRemPlugin::
    DESTINATION ${TARN_PACKAGE_DIR}
    COMPONENT Development)
if(TARGET TarnCfg AND NOT TARNCFG_LIBRARY)
    install(EXPORT TarnCfgStandInTargets
        NAMESPACE TarnCfgRemPlugin::
        DESTINATION ${TARN_PACKAGE_DIR}
        COMPONENT StandIn EXCLUDE_FROM_ALL)
endif()
# A consumer must build with the Qt minor the plugin was built with: a Qt
# loader refuses a plugin of a newer minor, and says so only at run time.
set(TARN_PACKAGE_QT_VERSION ${Qt5Core_VERSION})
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
