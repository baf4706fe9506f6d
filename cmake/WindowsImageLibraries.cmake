# Debian's JUCE decodes images with the system's libpng and libjpeg (its own
# copies are removed) but links them only on Linux. The Windows build links
# the ones tools/windows/build-libraries.sh built for it, through this target.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
add_library(kestrow_image_libraries INTERFACE)
target_link_libraries(kestrow_image_libraries INTERFACE PNG::PNG JPEG::JPEG)
