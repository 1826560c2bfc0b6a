#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

Each seed follows the byte layout its target reads front to back (see FuzzReader in
fuzz/fuzz_support.h and the target's LLVMFuzzerTestOneInput): one byte per choice, then
the payload. The seeds only give the fuzzer a start on the main paths; it finds the rest.
Run from anywhere: python3 fuzz/corpus/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def u8(*values):
    return bytes(values)


def u32(value):
    return struct.pack('<I', value & 0xFFFFFFFF)


def i32(value):
    return struct.pack('<i', value)


def f32(*values):
    return b''.join(struct.pack('<f', v) for v in values)


def number(value):
    """NumberText, kind 6: a small decimal (U16 % 2048)."""
    return u8(6) + struct.pack('<H', value)


def expected_tensor(payload):
    """ReadAnswerOutputs: the expected slot count, each slot of the expected size."""
    return u8(3, 7) + payload


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as out:
        out.write(data)


def frame_request(key_index):
    """A frame with one key (frameNumber = 3) and a 1 x 1 image, taken by the client."""
    return u8(1, key_index) + number(3) + u8(0, 0) + u8(0x55) + u8(0) + u32(100)


def sized_frame_request():
    """A frame with frameNumber = 3 and a one-byte image, taken by the client."""
    return u8(1, 0) + number(3) + u8(0) + u8(0x55) + u8(0) + u32(100)


def face_story():
    face = f32(0.9, 0.25, 0.125, 0.75, 0.5) + f32(*([0.5] * 40))
    write('fuzz_facestory_answer', 'two_faces_capture',
          u8(1, 1) + frame_request(0) + u8(1) + expected_tensor(i32(2) + face + face))
    write('fuzz_facestory_answer', 'count_past_ten_single_photo',
          u8(0, 1) + frame_request(0) + u8(1) + expected_tensor(i32(11)))


def object_detection():
    person = f32(0.25, 0.25, 0.5, 0.75, 0.9) + i32(1)
    pet = f32(0.5, 0.5, 0.75, 0.75, 0.8) + i32(2)
    # processType 1, not a cover image, not saving; a frame; result 0; the boxes.
    write('fuzz_object_detection_answer', 'person_and_pet',
          u8(1, 0, 1, 0, 1) + sized_frame_request() + u8(1) + expected_tensor(person + pet))
    write('fuzz_object_detection_answer', 'cover_image_pets',
          u8(1, 1, 1, 0, 1) + sized_frame_request() + u8(1) + expected_tensor(pet + pet))


def scene_recognition():
    def record(label, confidence):
        return label.encode().ljust(32, b'\0') + f32(confidence)
    records = record('TEXT', 87.5) + record('BLUESKY', 10.0) + b'\0' * 36 * 3
    # single photo, not saving, no frame; answer context imageFrameNum = 3; result 0.
    write('fuzz_scene_recognition_answer', 'text_first',
          u8(0, 0, 0) + u8(1, 1) + number(3) + u8(1) + u8(3, 7) + records + u8(7) + records + u8(0) * 5)


def pose_answer(points):
    return i32(1) + f32(*points)


def pose_estimation():
    person = f32(0.4, 0.3, 0.6, 0.9, 0.9) + i32(1)
    # frame 3 of 16 x 16; sizes as keys; boxes (raw floats); pool bytes; result 0.
    head = u8(1, 1, 15, 15) + u8(1, 1) + number(0)
    boxes = u8(0) + person + b'\0' * 24 * 9
    pool = bytes(16 * 16 * 3 // 2)
    answer = u8(1) + u8(1) + expected_tensor(pose_answer([98.0, 49.0] * 14))
    write('fuzz_pose_estimation_answer', 'one_person', head + boxes + pool + u8(0) + answer)


def action_detection():
    pose = u8(3, 7) + pose_answer([98.0, 98.0] * 14) + b'\0' * (1124 - 116) + u8(0)
    pairs = i32(3) + f32(0.75) + i32(1) + f32(0.25) + b'\0' * 104
    write('fuzz_action_detection_answer', 'three_poses_then_jump',
          u8(3) + pose * 3 + u8(0) + number(9) + u8(1) + expected_tensor(pairs))


def pet_location():
    pet = f32(0.25, 0.25, 0.75, 0.75, 0.9) + i32(2)
    face = f32(0.3, 0.3, 0.5, 0.5, 0.9) + b'\0' * 4 + f32(*([0.4] * 10))
    head = u8(1, 1, 15, 15) + u8(1, 1) + number(0) + u8(1)
    boxes = u8(0) + pet + b'\0' * 24 * 9
    pool = bytes(16 * 16 * 3 // 2)
    write('fuzz_pet_location_answer', 'one_pet_face',
          head + boxes + pool + u8(0, 1) + u8(1) + expected_tensor(face + b'\0' * 64 * 4))


def pet_attribute():
    face = f32(0.3, 0.3, 0.5, 0.5, 0.9) + b'\0' * 4 + f32(*([0.4] * 10))
    head = u8(1, 1, 15, 15) + u8(1, 1) + number(0) + u8(1)
    faces = expected_tensor(face + face + b'\0' * 64 * 3)
    pool = bytes(16 * 16 * 3 // 2)
    record = i32(1) + f32(0.9, 0.1)
    answers = u8(2) + u8(0, 1) + expected_tensor(record) + u8(1, 1) + expected_tensor(record)
    write('fuzz_pet_attribute_answer', 'two_faces_answered',
          head + faces + pool + u8(0) * 5 + u8(1) + answers)


def service():
    # Node results; a listener; one frame: the client id, the path (process type, input
    # type, cover image), 8 x 8 in 4:2:0; one input of that size, one output; no config;
    # then one report of chain stage 1 with its flag set.
    def frame(process_type, input_type, cover):
        return u8(0) + u8(1) + u8(1, process_type, input_type, cover) + u8(1, 3, 3, 1)
    inputs = u8(1, 3, 1, 3, 8, 8, 1) + bytes(96)
    outputs = u8(1, 3, 0, 1, 1, 1, 0) + struct.pack('<H', 16) + bytes(16)
    report = u8(1, 0, 2, 0) + number(1) + u8(2) + number(1) + u8(1)
    head = u8(1, 1, 1) + u8(1) + u8(0)
    write('fuzz_service_frame_keys', 'capture_frame',
          head + frame(1, 1, 0) + inputs + outputs + u32(100) + u8(1) + u8(0))
    write('fuzz_service_frame_keys', 'single_photo_chain',
          head + frame(0, 1, 0) + inputs + outputs + u32(100) + u8(1) + report)


def canny():
    size = u8(31, 31)
    image = bytes((0 if x < 16 else 200) for y in range(32) for x in range(32))
    write('fuzz_canny', 'step_edge', u8(7) + size + u8(2, 32) + u8(1, 178, 1, 102) + image)


def hough():
    size = u8(31, 31)
    edge = bytes((0 if y == 16 else 255) for y in range(32) for x in range(32))
    write('fuzz_hough_lines', 'one_row', size + u8(1, 1, 0, 30, 20, 8) + u8(1) + edge)


def tilt():
    # A synthetic photo of 128 x 96, a threshold of 10, a horizon sloping by 2 degrees.
    write('fuzz_tilt_correction', 'sloped_horizon', u8(5, 127, 95, 2) + u8(1) + u8(136, 128, 220, 40, 0))


if __name__ == '__main__':
    face_story()
    object_detection()
    scene_recognition()
    pose_estimation()
    action_detection()
    pet_location()
    pet_attribute()
    service()
    canny()
    hough()
    tilt()
