# Writes the component licence list shown by the about window from the Debian copyright files of the
# packages the program links. One block per component: "<!-- name -->", "website: address", then the
# licence text with "&", "<" and ">" written as entities, since the window shows the text as HTML
# (e-mail addresses in angle brackets would otherwise vanish as tags).
function(ostrel_write_licences output)
    set(components
        "Qt|libqt5core5a|https://www.qt.io"
        "Python|libpython3.11|https://www.python.org"
        "pybind11|pybind11-dev|https://github.com/pybind/pybind11"
        "Armadillo|libarmadillo-dev|https://arma.sourceforge.net"
        "OpenBLAS|libopenblas-dev|https://www.openblas.net"
        "HDF5|libhdf5-dev|https://www.hdfgroup.org"
        "netCDF|libnetcdf-dev|https://www.unidata.ucar.edu/software/netcdf"
        "NLopt|libnlopt-cxx-dev|https://github.com/stevengj/nlopt"
        "pugixml|libpugixml-dev|https://pugixml.org"
        "dtl|libdtl-dev|https://github.com/cubicdaiya/dtl"
        "libzip|libzip-dev|https://libzip.org"
        "libxlsxwriter|libxlsxwriter-dev|https://libxlsxwriter.github.io"
        "QCustomPlot|libqcustomplot-dev|https://www.qcustomplot.com"
        "QwtPlot3D|libqwtplot3d-qt5-dev|https://qwtplot3d.sourceforge.io"
        "PySide2 and Shiboken2|python3-pyside2.qtcore|https://wiki.qt.io/Qt_for_Python"
        "hwloc|libhwloc-dev|https://www.open-mpi.org/projects/hwloc"
        "JSON for Modern C++|nlohmann-json3-dev|https://github.com/nlohmann/json"
        "Font Awesome|fonts-font-awesome|https://fontawesome.com")
    set(text "")
    foreach(entry ${components})
        string(REPLACE "|" ";" fields "${entry}")
        list(GET fields 0 name)
        list(GET fields 1 package)
        list(GET fields 2 website)
        set(copyright "/usr/share/doc/${package}/copyright")
        if(EXISTS "${copyright}")
            file(READ "${copyright}" licence)
        else()
            set(licence "See the Debian package ${package}.")
        endif()
        string(REPLACE "&" "&amp;" licence "${licence}")
        string(REPLACE "<" "&lt;" licence "${licence}")
        string(REPLACE ">" "&gt;" licence "${licence}")
        string(APPEND text "<!-- ${name} -->\nwebsite: ${website}\n${licence}\n")
    endforeach()
    file(WRITE "${output}.new" "${text}")
    file(COPY_FILE "${output}.new" "${output}" ONLY_IF_DIFFERENT)
    file(REMOVE "${output}.new")
endfunction()
