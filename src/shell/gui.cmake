# The Qt program: the shell's widgets and services (a library the main window and the
# tests link) and the bramblequist executable.
set(CMAKE_AUTOMOC ON)

add_library(bq_shell_gui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_list_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_dir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_noise.cpp
  ${CMAKE_CURRENT_LIST_DIR}/runtime_dir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_icon.cpp
)
target_link_libraries(bq_shell_gui PUBLIC bq_options bq_engine Qt6::Widgets)
# Where cmake --install puts the user guide, relative to the executable's bin/.
include(GNUInstallDirs)
target_compile_definitions(bq_shell_gui PRIVATE
  BQ_INSTALLED_GUIDE_DIR="../${CMAKE_INSTALL_DATADIR}/doc/bramblequist")

add_executable(bramblequist ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(bramblequist PRIVATE bq_ui bq_shell_gui)

# The user guide lives beside the program, where the help request looks for it.
add_custom_command(TARGET bramblequist POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${CMAKE_SOURCE_DIR}/docs/Bramblequist.html $<TARGET_FILE_DIR:bramblequist>/Bramblequist.html
  VERBATIM)

# The program's icon as a file, for the desktop entry: drawn by the same code as the
# window's icon.
add_executable(bramblequist-icon ${CMAKE_CURRENT_LIST_DIR}/write_icon_main.cpp)
target_link_libraries(bramblequist-icon PRIVATE bq_ui)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/bramblequist.png
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:bramblequist-icon>
          ${CMAKE_CURRENT_BINARY_DIR}/bramblequist.png
  DEPENDS bramblequist-icon
  VERBATIM)
add_custom_target(bramblequist-icon-file ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/bramblequist.png)

# cmake --install: the program, its guide, a desktop entry and its icon. An installed
# copy is known by this layout (see main.cpp) and keeps projects.txt and log.txt in the
# user's data directory.
install(TARGETS bramblequist RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/Bramblequist.html
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/bramblequist)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/bramblequist.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/bramblequist.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
