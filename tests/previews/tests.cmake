# Live previews, the watermark font list, the thumbnail grid and the size estimate of the main window.
if(TARGET mainwindow)
  set(VAROTESK_PREVIEW_TESTS ${CMAKE_CURRENT_LIST_DIR})
  # varotesk_add_preview_test(name label...): tst_<name>.cpp over the main window, under gui.
  function(varotesk_add_preview_test name)
    varotesk_add_qtest(tst_${name}
      SOURCES ${VAROTESK_PREVIEW_TESTS}/tst_${name}.cpp
      LIBS mainwindow
      LABELS gui ${ARGN})
  endfunction()
  varotesk_add_preview_test(previewarguments unit)
  varotesk_add_preview_test(previewpixels imagemagick)
  varotesk_add_preview_test(fontlist)
  varotesk_add_preview_test(thumbnailgrid imagemagick)
  varotesk_add_preview_test(sizeestimate imagemagick)
  varotesk_add_preview_test(previewhostile imagemagick)
  varotesk_add_preview_test(chinesewatermark imagemagick)
  varotesk_add_preview_test(scaledcopy imagemagick)
  varotesk_add_preview_test(uprightpreviews imagemagick)
  varotesk_add_preview_test(uprightviews imagemagick)
endif()
