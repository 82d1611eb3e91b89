#pragma once
// Upload of one file as one object of the storage bucket, with temporary
// credentials fetched from the scanner service for every upload.
#include <string>

// 0 uploaded; 14 the credentials could not be fetched; 12 the transfer
// layer could not be initialised; 13 the put failed.
int UploadFileToCloud(std::string objectKey, std::string localPath);

// POSTs clientId to url and fills the three credentials. 0, or 5 no
// transfer handle, 6 transfer failed, 7 status not 200/201, 8 not JSON,
// 9 a member missing, 10 body.status not "200", 11 code not 1000.
int get_sts_token4oss_putfile(std::string url, std::string& accessKeyId, std::string& accessKeySecret,
                              std::string& securityToken);
// 0 or 13.
int put_object_from_file_by_sts(std::string objectKey, std::string localPath, const char* accessKeyId,
                                const char* accessKeySecret, const char* securityToken);
// Reads the token reply (the part of get_sts_token4oss_putfile after the
// transfer); the same results.
int ParseStsTokenReply(const std::string& reply, std::string& accessKeyId, std::string& accessKeySecret,
                       std::string& securityToken);

inline constexpr const char* kStorageBucket = "tramby-resource";
