/*
 * Keeps the front end and the options; Run and CleanFile return false, CleanFile after recording
 * the path in segyName, and OutputName returns the path unchanged.
 */
#include "app/CleaningRun.h"

CleaningRun::CleaningRun(CleaningFrontEnd& frontEnd, CleaningOptions opts)
    : ui(frontEnd), options(std::move(opts)) {}

bool CleaningRun::Run() { return false; }

bool CleaningRun::CleanFile(const std::string& path) {
    segyName = path;
    return false;
}

std::string CleaningRun::OutputName(const std::string& path) { return path; }
