#pragma once
// The main program's side of the image-processing server: start instance 01
// when the main window opens, stop a server left running at start-up, stop it
// and release the in-process algorithm library at every exit.
#include "image_server/ImageProcessProtocol.h"

// type 0 or 1: instance 01, 2: instance 02; any other value does nothing.
// The start returns once the server takes connections on its pipe (false
// when it never does); the stop once the server has ended (logged when it
// does not within its bound).
bool StartImageProcessServer(int type);
void StopImageProcessServer(int type);
// Stops instance 01, then releases the in-process image-algorithm library.
int ReleaseImageAlgorithms();
// One request and one reply (reply: 262,144 bytes, zero-filled by the caller).
bool TransactImageProcessPipe(const void* request, int requestLength, void* reply, int type);
