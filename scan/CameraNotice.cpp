/*
 * Turns a camera error code into the Chinese text shown to the user, as a pointer to a string
 * constant that the caller must not free.
 */
#include "scan/CameraNotice.h"

#include "camera_control/DLL_OstrixImp.h"

const char* CameraNoticeText(int vxError) {
    switch (vxError) {
        case CDLL_OstrixImp::VX_ERR_DEVICE_BUSY:
            return "摄像头正被其他程序使用：请关闭该程序，摄像头空闲后会自动连接。";
        case CDLL_OstrixImp::VX_ERR_DEVICE_DENIED:
            return "没有使用摄像头的权限：请将当前用户加入 video 组，或在本机会话中登录。";
        case CDLL_OstrixImp::VX_ERR_USB_BANDWIDTH:
            return "USB 带宽不足，摄像头无法启动：请换一个 USB 接口，或减少集线器上的设备。";
        case CDLL_OstrixImp::VX_ERR_DEVICE_NOT_FOUND:
            return kDisconnectedText;
        case CDLL_OstrixImp::VX_ERR_NO_PICTURE:
            return "摄像头没有新画面，本次未拍摄：请检查连接线，或拔下摄像头后重新插入。";
        // A code without its own case reads as still connecting.
        default:
            return kConnectingText;
    }
}
