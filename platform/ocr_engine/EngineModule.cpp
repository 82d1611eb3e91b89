// The module itself: its exports live in EngineMain.cpp, pulled in whole
// from the engine's static core.
