// `oxpack certinfo FILE`: how the engine sees a DER certificate.
#pragma once

// argv[0] is "certinfo". Answers the process exit status.
int OxpackCertinfo(int argc, char** argv);
