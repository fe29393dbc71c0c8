// Process environment switches that several subsystems read. Any thread may call them.
#pragma once

// True when the variable exists, its value has at most 7 characters and begins with
// the digit one ("1", "10"); read again at every call.
bool EnvFlagIsOne(const wchar_t* name);
// True when the variable's value is exactly the one character "1"; read again at every call.
bool EnvValueIsExactlyOne(const wchar_t* name);

// Z9_IVARE_RAV_IR_ARIROVEVE read once per process: 1, 2 or 3 when the value is exactly
// that one digit, otherwise 0.
int GetAuxIoIsolationMode();

// Q9_VIDEO_RESUME_AB read once per process: 1 for exactly "resume", 2 for exactly
// "beginning", otherwise 0 (named by ResumeModeName).
int GetResumeAbMode();
