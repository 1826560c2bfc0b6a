/*
 * Trims the heap, then multiplies the resident page count from /proc/self/statm by the page size:
 * 25600 pages of 4096 bytes give 100 MiB. An unreadable file gives 0.0.
 */
#include "process_memory.h"

#include <malloc.h>
#include <unistd.h>

#include <fstream>

namespace norvi {
namespace stress {

double ResidentMiB()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0;
    unsigned long long resident = 0;
    if (!(statm >> size >> resident)) {
        return 0.0;
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace stress
}  // namespace norvi
