varotesk_add_qtest(tst_visionkeypairs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_visionkeypairs.cpp
  LIBS aitools networksupport
  LABELS network unit)
add_dependencies(tst_visionkeypairs varotesk-services)

if(TARGET mainwindow)
  varotesk_add_qtest(tst_resulttiles
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_resulttiles.cpp
    LIBS mainwindow
    LABELS gui unit)
endif()
