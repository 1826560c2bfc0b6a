// Resident memory of this process, after handing freed heap pages back to the system so
// that what is measured is what is still held.
#ifndef ONDRIX_STRESS_PROCESS_MEMORY_H
#define ONDRIX_STRESS_PROCESS_MEMORY_H

namespace norvi {
namespace stress {

double ResidentMiB();

}  // namespace stress
}  // namespace norvi

#endif
