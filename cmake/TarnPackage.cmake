# The CMake package a host finds with find_package(TarnCfgRemPlugin), and
# the install components: Runtime (the plugin), what a host deploys;
# PluginHost (plugin-host, on Windows with its Qt and runtime DLLs), never
# into a host's folder; Development (headers, import libraries, this
# package); and, only when named, StandIn (the stand-in TarnCfg and its part
# of the package), never where a host deploys the real one.
#
# The package is Development's: the interface's targets always, the class's
# (the package's Plugin component) only where the plugin file is installed
# beside it, so that Development alone names no file it lacks.
include(CMakePackageConfigHelpers)

set(TARN_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TarnCfgRemPlugin)
install(EXPORT TarnCfgRemPluginTargets
    NAMESPACE TarnCfgRemPlugin::
    DESTINATION ${TARN_PACKAGE_DIR}
    COMPONENT Development)
install(EXPORT TarnCfgRemPluginPluginTargets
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
# The plugin file as installed, which the package looks for before it
# names it (one name in every configuration).
get_target_property(TARN_PACKAGE_PLUGIN_PREFIX TarnCfgRemPlugin PREFIX)
if(NOT TARN_PACKAGE_PLUGIN_PREFIX AND NOT TARN_PACKAGE_PLUGIN_PREFIX STREQUAL "")
    set(TARN_PACKAGE_PLUGIN_PREFIX ${CMAKE_SHARED_LIBRARY_PREFIX})
endif()
set(TARN_PACKAGE_PLUGIN_FILE
    "${TARN_INSTALL_PLUGINDIR}/${TARN_PACKAGE_PLUGIN_PREFIX}TarnCfgRemPlugin${CMAKE_SHARED_LIBRARY_SUFFIX}")
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TarnCfgRemPluginConfig.cmake.in
    ${PROJECT_BINARY_DIR}/TarnCfgRemPluginConfig.cmake
    INSTALL_DESTINATION ${TARN_PACKAGE_DIR}
    PATH_VARS TARN_PACKAGE_PLUGIN_FILE)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarnCfgRemPluginConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/TarnCfgRemPluginConfig.cmake
    ${PROJECT_BINARY_DIR}/TarnCfgRemPluginConfigVersion.cmake
    DESTINATION ${TARN_PACKAGE_DIR}
    COMPONENT Development)
