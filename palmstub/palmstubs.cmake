# The four stand-in Palm Desktop libraries. Three only export their names; the user
# library answers the user calls from its Palm Desktop folder's users.dat or user
# folders. They share the name lists with the binders (a header, nothing to link).
qv_palm_stub(condmgr ${CMAKE_CURRENT_LIST_DIR}/PalmStubs.cpp)
qv_palm_stub(HSAPI ${CMAKE_CURRENT_LIST_DIR}/PalmStubs.cpp)
qv_palm_stub(instaide ${CMAKE_CURRENT_LIST_DIR}/PalmStubs.cpp)
qv_palm_stub(UserData ${CMAKE_CURRENT_LIST_DIR}/UserData.cpp ${CMAKE_CURRENT_LIST_DIR}/UsersDat.cpp)
target_compile_definitions(condmgr PRIVATE QV_STUB_CONDMGR)
target_compile_definitions(HSAPI PRIVATE QV_STUB_HSAPI)
target_compile_definitions(instaide PRIVATE QV_STUB_INSTAIDE)
foreach(stub condmgr HSAPI instaide UserData)
  target_include_directories(${stub} PRIVATE ${CMAKE_SOURCE_DIR}/common/palm)
endforeach()
# The platform's path lookup (names matched ignoring case), kept out of its exports.
target_link_libraries(UserData PRIVATE qv_platform ${CMAKE_DL_LIBS})
target_link_options(UserData PRIVATE -Wl,--exclude-libs,ALL)
