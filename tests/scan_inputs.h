// Simulated scans as the survey takes them: each named "scan N", in order,
// at the resolution they were made at.  The images must outlive the inputs.
#ifndef GRIDLEAF_SCAN_INPUTS_H
#define GRIDLEAF_SCAN_INPUTS_H

#include <string>
#include <vector>

#include "scans.h"
#include "survey.h"

inline std::vector<survey_input> inputs_of(const std::vector<grey_image> &images, double dpi)
{
    std::vector<survey_input> inputs(images.size());
    for (std::size_t i = 0; i < images.size(); i++) {
        inputs[i].image = &images[i];
        inputs[i].name = "scan " + std::to_string(i + 1);
        inputs[i].dpi_across = inputs[i].dpi_down = dpi;
    }
    return inputs;
}

#endif
