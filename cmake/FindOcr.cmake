# Text recognition of pictures: tesseract over leptonica, as the imported
# target `ocr`. On Linux Debian's libtesseract-dev and libleptonica-dev
# through pkg-config; the Windows build links the static libraries that
# ./dev windows builds from Debian's source packages into
# VERBALINT_WINDOWS_DEPS (already on CMAKE_FIND_ROOT_PATH).
#
# Sets Ocr_FOUND. OCR_MODEL is the chi_sim model, from Debian's
# tesseract-ocr-chi-sim, which the Windows programs carry beside them.
include(FindPackageHandleStandardArgs)

set(OCR_MODEL "/usr/share/tesseract-ocr/5/tessdata/chi_sim.traineddata" CACHE FILEPATH
    "tesseract's model of simplified Chinese (tesseract-ocr-chi-sim)")

if(WIN32)
    find_path(OCR_TESSERACT_INCLUDE tesseract/baseapi.h)
    find_path(OCR_LEPTONICA_INCLUDE allheaders.h PATH_SUFFIXES leptonica)
    # The file names carry the versions: libtesseract53.a, libleptonica-1.82.0.a.
    find_library(OCR_TESSERACT_LIBRARY NAMES tesseract tesseract53 tesseract54 tesseract55)
    find_library(OCR_LEPTONICA_LIBRARY NAMES leptonica leptonica-1.82.0 leptonica-1.83.1 leptonica-1.84.1 lept)
    find_package_handle_standard_args(Ocr REQUIRED_VARS OCR_TESSERACT_LIBRARY OCR_LEPTONICA_LIBRARY
        OCR_TESSERACT_INCLUDE OCR_LEPTONICA_INCLUDE)
    if(Ocr_FOUND AND NOT TARGET ocr)
        add_library(ocr INTERFACE IMPORTED GLOBAL)
        # Both spellings of leptonica's headers work, as with pkg-config.
        set_target_properties(ocr PROPERTIES
            INTERFACE_INCLUDE_DIRECTORIES "${OCR_TESSERACT_INCLUDE};${OCR_LEPTONICA_INCLUDE};${OCR_LEPTONICA_INCLUDE}/.."
            INTERFACE_LINK_LIBRARIES "${OCR_TESSERACT_LIBRARY};${OCR_LEPTONICA_LIBRARY}")
    endif()
else()
    find_package(PkgConfig QUIET)
    if(PkgConfig_FOUND)
        pkg_check_modules(OCR_PC QUIET IMPORTED_TARGET GLOBAL tesseract lept)
    endif()
    find_package_handle_standard_args(Ocr REQUIRED_VARS OCR_PC_FOUND)
    if(Ocr_FOUND AND NOT TARGET ocr)
        add_library(ocr INTERFACE IMPORTED GLOBAL)
        set_target_properties(ocr PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::OCR_PC)
    endif()
endif()
