#pragma once
// What the cover over the preview says about the camera: why it cannot be
// opened, that it sends no picture, that a grab found no new picture.

// The key text for a refused open or grab (a VXError); the connecting
// text for a cause the user cannot act on.
const char* CameraNoticeText(int vxError);

// The camera is open but has sent no usable picture for a while.
inline constexpr const char* kNoPictureText = "摄像头没有画面：请检查连接线，或拔下摄像头后重新插入。";
inline constexpr const char* kConnectingText = "设备连接中，请稍候...";
inline constexpr const char* kDisconnectedText = "设备已断开连接，已拍摄的图片会保留。";
