#include "platform/video.h"

int main() { platform::program_exit(0); }
