// decode_scan SCAN: reads a scan as gridleaf-measure does, and nothing
// more: the yardstick that measure_scan.sh times gridleaf-measure against.
#include <cstdio>
#include <string>

#include "scans.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_scan SCAN\n");
        return 1;
    }
    scan_file scan;
    std::string why;
    if (!read_scan(argv[1], scan, why)) {
        std::fprintf(stderr, "decode_scan: %s: %s\n", argv[1], why.c_str());
        return 2;
    }
    std::printf("%d x %d\n", scan.image.width, scan.image.height);
    return 0;
}
