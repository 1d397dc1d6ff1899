// Tavrin's entry point.

#include "Skeinwell/App/SkeinwellApp.hpp"

int main(int argc, char** argv) { return skeinwell::SkeinwellApp::main(argc, argv); }
