# The Qt program: the shell's widgets and services (a library the main window and the
# tests link) and the bramblequist executable.
set(CMAKE_AUTOMOC ON)

add_library(bq_shell_gui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/folder_list_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_dir.cpp
)
target_link_libraries(bq_shell_gui PUBLIC bq_options bq_engine Qt6::Widgets)

add_executable(bramblequist ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(bramblequist PRIVATE bq_ui bq_shell_gui)

# The user guide lives beside the program, where the help request looks for it.
add_custom_command(TARGET bramblequist POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${CMAKE_SOURCE_DIR}/docs/Bramblequist.html $<TARGET_FILE_DIR:bramblequist>/Bramblequist.html
  VERBATIM)
