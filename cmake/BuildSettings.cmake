# Settings of the build: base addresses of the services and the extra CA file.
# The defaults aim at the local stand-in services that scripts/setup prepares.
set(VAROTESK_LOCAL_BASE "https://127.0.0.1:8443" CACHE STRING "Base address of the local stand-in services")
set(userServiceBase "${VAROTESK_LOCAL_BASE}" CACHE STRING "User and update service")
set(imageServiceBase "${VAROTESK_LOCAL_BASE}" CACHE STRING "Image service")
set(renewServiceBase "${VAROTESK_LOCAL_BASE}" CACHE STRING "Device-report service of the updater")
set(imageGenerationBase "${VAROTESK_LOCAL_BASE}" CACHE STRING "Cloud image generation")
set(visionServiceHost "127.0.0.1:8443" CACHE STRING "Host of the vision service")
set(webSiteBase "${VAROTESK_LOCAL_BASE}" CACHE STRING "Web site")
set(customerServicePageUrl "${VAROTESK_LOCAL_BASE}/kefu" CACHE STRING "Customer-service page")
set(caFile "${CMAKE_SOURCE_DIR}/.local/ca/ca.pem" CACHE STRING "Extra CA file trusted besides the system store; empty for none")

configure_file(${CMAKE_SOURCE_DIR}/cmake/buildsettings.h.in ${CMAKE_BINARY_DIR}/generated/buildsettings.h @ONLY)
