/*
 * Holds two fixed tables of picture sources, each built on the first call and returned by
 * reference, so pointers to them stay good while the program runs.
 */
#include "burst_source.h"

namespace ondrix_quality {

// Boxes measured by eye on the pictures as the packages ship them.
const std::vector<BurstSource>& MainSources()
{
    // A row gives name, file, video flag, subject and face; a box is x, y, width, height. Generate
    // walks the rows in order with one random generator, so inserting a row changes the bursts of
    // those after it.
    static const std::vector<BurstSource> sources = {
        {"messi", "opencv-doc/messi5.jpg", false, {200, 88, 110, 160}, {222, 95, 40, 38}},
        {"basketball1", "opencv-doc/basketball1.png", false, {35, 80, 130, 230}, {55, 82, 55, 60}},
        {"basketball2", "opencv-doc/basketball2.png", false, {35, 80, 130, 230}, {55, 82, 55, 60}},
        {"pedestrians", "opencv-doc/vtest.avi", true, {230, 150, 300, 250}, {330, 150, 60, 50}},
        {"kitten", "opencv-doc/cat_det.jpg", false, {110, 40, 190, 190}, {130, 60, 150, 110}},
        {"megamind", "opencv-doc/Megamind.avi", true, {380, 60, 220, 280}, {410, 150, 170, 130}},
    };
    return sources;
}

const std::vector<BurstSource>& HeldOutSources()
{
    static const std::vector<BurstSource> sources = {
        {"astronaut", "python3-skimage/astronaut.png", false, {140, 10, 180, 230}, {160, 30, 130, 150}},
        {"cameraman", "python3-skimage/camera.png", false, {110, 40, 200, 230}, {170, 75, 85, 95}},
        {"chelsea", "python3-skimage/chelsea.png", false, {120, 40, 220, 160}, {130, 60, 200, 120}},
    };
    return sources;
}

}  // namespace ondrix_quality
