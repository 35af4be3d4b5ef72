# ruz_add_bundle: lays a MODULE library out as a component bundle.
#
#   ruz_add_bundle(TARGET <module target> NAME <bundle name>
#                  [OUTPUT_DIR <dir>]                  # default ${CMAKE_BINARY_DIR}
#                  [TYPE aufx] [SUBTYPE ZOru] [MANUFACTURER RAVu]
#                  [MANUFACTURER_NAME vkr-audio] [DISPLAY_NAME "<maker>: <name>"]
#                  [VERSION 3.0.1]                     # default: the project version
#                  [ENTRY <name>_Entry] [VIEW_ENTRY <name>_ViewEntry]
#                  [BUNDLE_ID com.<maker>.<name>]
#                  [EXPORTS <more symbols>...]         # exported besides the two entries
#                  [IMAGES <png files>...]             # copied to Contents/Resources/img/
#                  [FACTORY_PRESETS <dir>])            # its tree copied to Contents/Resources/Factory Presets/
#
# Result:
#   <OUTPUT_DIR>/<name>.component/Contents/Registration.txt   "key = value" lines
#   <OUTPUT_DIR>/<name>.component/Contents/Linux/<name>.so    the module
#   <OUTPUT_DIR>/<name>.component/Contents/Resources/img/     the editor's bitmaps
#   <OUTPUT_DIR>/<name>.component/Contents/Resources/Factory Presets/   the factory preset files
# The module exports the entry functions (and EXPORTS) only.
function(ruz_add_bundle)
  set(one TARGET NAME OUTPUT_DIR TYPE SUBTYPE MANUFACTURER MANUFACTURER_NAME DISPLAY_NAME VERSION ENTRY
          VIEW_ENTRY BUNDLE_ID FACTORY_PRESETS)
  cmake_parse_arguments(B "" "${one}" "EXPORTS;IMAGES" ${ARGN})
  if(NOT B_TARGET OR NOT B_NAME)
    message(FATAL_ERROR "ruz_add_bundle needs TARGET and NAME")
  endif()
  # The product's own codes when not given.
  if(NOT B_OUTPUT_DIR)
    set(B_OUTPUT_DIR ${CMAKE_BINARY_DIR})
  endif()
  if(NOT B_TYPE)
    set(B_TYPE aufx)
  endif()
  if(NOT B_SUBTYPE)
    set(B_SUBTYPE ZOru)
  endif()
  if(NOT B_MANUFACTURER)
    set(B_MANUFACTURER RAVu)
  endif()
  if(NOT B_MANUFACTURER_NAME)
    set(B_MANUFACTURER_NAME vkr-audio)
  endif()
  if(NOT B_DISPLAY_NAME)
    set(B_DISPLAY_NAME "${B_MANUFACTURER_NAME}: ${B_NAME}")
  endif()
  if(NOT B_VERSION)
    set(B_VERSION ${PROJECT_VERSION})
  endif()
  if(NOT B_ENTRY)
    set(B_ENTRY ${B_NAME}_Entry)
  endif()
  if(NOT B_VIEW_ENTRY)
    set(B_VIEW_ENTRY ${B_NAME}_ViewEntry)
  endif()
  if(NOT B_BUNDLE_ID)
    set(B_BUNDLE_ID com.${B_MANUFACTURER_NAME}.${B_NAME})
  endif()
  foreach(code TYPE SUBTYPE MANUFACTURER)
    string(LENGTH "${B_${code}}" len)
    if(NOT len EQUAL 4)
      message(FATAL_ERROR "ruz_add_bundle: ${code} must be a four-character code, not '${B_${code}}'")
    endif()
  endforeach()

  # version_number: major in the upper 16 bits, minor in bits 8..15, bug-fix in bits 0..7.
  string(REPLACE "." ";" parts "${B_VERSION}")
  list(LENGTH parts nparts)
  set(vmaj 0)
  set(vmin 0)
  set(vfix 0)
  if(nparts GREATER 0)
    list(GET parts 0 vmaj)
  endif()
  if(nparts GREATER 1)
    list(GET parts 1 vmin)
  endif()
  if(nparts GREATER 2)
    list(GET parts 2 vfix)
  endif()
  math(EXPR vnum "(${vmaj} << 16) | ((${vmin} & 255) << 8) | (${vfix} & 255)")

  set(bundle ${B_OUTPUT_DIR}/${B_NAME}.component)
  set(contents ${bundle}/Contents)

  set_target_properties(${B_TARGET} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${B_NAME}
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${contents}/Linux
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  foreach(cfg ${CMAKE_CONFIGURATION_TYPES})
    string(TOUPPER ${cfg} ucfg)
    set_target_properties(${B_TARGET} PROPERTIES LIBRARY_OUTPUT_DIRECTORY_${ucfg} ${contents}/Linux)
  endforeach()

  # Only the entries leave the module, so that its copy of the framework never
  # binds to another module's copy.
  set(globals ${B_ENTRY} ${B_VIEW_ENTRY} ${B_EXPORTS})
  list(JOIN globals "; " globals)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${B_NAME}.exports.map)
  file(GENERATE OUTPUT ${map} CONTENT "{\n  global: ${globals};\n  local: *;\n};\n")
  target_link_options(${B_TARGET} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${B_TARGET} APPEND PROPERTY LINK_DEPENDS ${map})
  # A missing symbol (MakePlug above all) should fail the link, not the host's
  # dlopen. Sanitizer runtimes resolve only at load time, so not there.
  if(NOT RUZ_SANITIZE AND NOT RUZ_TSAN AND NOT RUZ_FUZZ)
    target_link_options(${B_TARGET} PRIVATE "LINKER:--no-undefined")
  endif()

  file(GENERATE OUTPUT ${contents}/Registration.txt CONTENT
"type = ${B_TYPE}
subtype = ${B_SUBTYPE}
manufacturer = ${B_MANUFACTURER}
name = ${B_DISPLAY_NAME}
manufacturer_name = ${B_MANUFACTURER_NAME}
version = ${B_VERSION}
version_number = ${vnum}
library = Linux/${B_NAME}.so
entry = ${B_ENTRY}
view_entry = ${B_VIEW_ENTRY}
bundle_id = ${B_BUNDLE_ID}
")

  # The editor's bitmaps, looked up under Contents/Resources/img/ by base name.
  if(B_IMAGES)
    add_custom_command(TARGET ${B_TARGET} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${contents}/Resources/img
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${B_IMAGES} ${contents}/Resources/img/
      VERBATIM)
  endif()

  # The factory presets, copied whole (a removed file goes with the next build).
  if(B_FACTORY_PRESETS)
    file(GLOB_RECURSE preset_files CONFIGURE_DEPENDS ${B_FACTORY_PRESETS}/*)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${B_NAME}.factory-presets.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E rm -rf "${contents}/Resources/Factory Presets"
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${B_FACTORY_PRESETS} "${contents}/Resources/Factory Presets"
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${preset_files}
      VERBATIM)
    add_custom_target(${B_TARGET}_factory_presets DEPENDS ${stamp})
    add_dependencies(${B_TARGET} ${B_TARGET}_factory_presets)
  endif()

  set_target_properties(${B_TARGET} PROPERTIES RUZ_BUNDLE_DIR ${bundle})
endfunction()
