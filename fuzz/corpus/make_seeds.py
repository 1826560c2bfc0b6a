#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

Each seed follows the byte layout its target reads front to back (see FuzzReader in
fuzz/fuzz_support.h and the target's LLVMFuzzerTestOneInput): one byte per choice, then
the payload. The seeds only give the fuzzer a start on the main paths; it finds the rest.
Run from anywhere: python3 fuzz/corpus/make_seeds.py
"""
import json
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


def bundle_reader():
    """First byte: below 192 a capture.json, from 192 a photo sidecar; then the JSON text."""
    def capture(document):
        return u8(0) + json.dumps(document, separators=(',', ':')).encode()

    def photo(document):
        return u8(192) + json.dumps(document, separators=(',', ':')).encode()

    box = [0.25, 0.25, 0.5, 0.75]
    write('fuzz_bundle_reader', 'minimal_capture',
          capture({'frames': [{'image': 'f0.png'}, {'image': 'f1.png'}, {'image': 'f2.png'}]}))
    answers = {
        'faces': [{'box': box, 'age': 8, 'smile': 0.9, 'landmarkScores': 0.5}],
        'objects': [{'box': box, 'label': 'person'}, {'box': box, 'label': 2, 'score': 0.5}],
        'persons': [{'keyPoints': {'neck': [0.5, 0.3], 'rightHip': [0.45, 0.6], 'leftHip': [0.55, 0.6]}},
                    {'keyPoints': [[0.5, 0.5]] * 14}],
        'actions': [{'type': 'jump-up', 'confidence': 0.9}, {'type': 4}],
        'scenes': [{'label': 'FIREWORKS', 'confidence': 700}],
        'petFaces': [{'box': box, 'keyPoints': [[10, 10], [20, 10], [15, 15], [12, 20], [18, 20]]}],
        'petAttributes': [{'label': 1, 'oConf': 0.8, 'rightConf': 0.6}],
    }
    write('fuzz_bundle_reader', 'every_field',
          capture({'clientId': 'seed', 'width': 64, 'height': 48, 'pixelFormat': 'nv21', 'processType': 1,
                   'inputType': 1, 'bestMomentScene': 0, 'coverFrameNumber': 3, 'usingLowerFreq': True,
                   'keys': {'extra': 'x', 'n': 7},
                   'services': {'faceStory': {'result': 3, 'frames': [3, 6]}, 'actionDetection': {'answer': False},
                                'objectDetection': {'delayMs': 40, 'refuse': 1}},
                   'groundTruth': {'description': 'seed', 'frame': 3, 'tolerance': 3, 'rank': 0, 'mode': 'action'},
                   'frames': [dict({'image': 'f0.png', 'number': 0}, **answers),
                              {'image': 'a.nv21', 'number': 3, 'last': True, 'keys': {'isCoverImage': 1}}]}))
    write('fuzz_bundle_reader', 'photo_sidecar',
          photo(dict({'processType': 0, 'keys': {'IsSaving': 0},
                      'groundTruth': {'hasHorizon': True, 'horizonAdjustResult': -4.25, 'photoTask': '5'}},
                     **answers)))


def bestmoment_rating():
    """A capture (last frame, interval 3, cover, scene, pooled size), store entries, pooled frames."""
    def unit(value):  # ReadUnit: a byte over 255
        return u8(1, int(round(value * 255)))

    def head(last, pets, cover=40):
        return u8(10, last, 1, 1, cover, 0 if pets else 1, 15, 15, 1, 1)

    def entry(kind, grid_index):  # on the capture's grid
        return u8(kind, 3, grid_index)

    def person_box(left, top, right, bottom):
        return unit(left) + unit(top) + unit(right) + unit(bottom) + unit(0.9) + u8(1, 1)

    def pose(shift):
        points = b''.join(u8(1) + unit(0.3 + 0.02 * (k % 5) + shift) + unit(0.2 + 0.05 * k) for k in range(14))
        return u8(1) + points

    def sharpness(value):
        return u8(1) + struct.pack('<H', value) + u8(1) + struct.pack('<H', value // 2)

    entries = b''
    count = 0
    for i in range(25):
        lift = 0.1 if 10 <= i <= 14 else 0.0
        entries += entry(0, i) + u8(1) + person_box(0.3, 0.3 - lift, 0.6, 0.9 - lift)
        entries += entry(1, i) + pose(-lift)
        entries += entry(3, i) + u8(1, 1 if 8 <= i <= 16 else 0) + unit(0.9)
        entries += entry(5, i) + sharpness(100 + 40 * (i % 7))
        count += 4
    people = head(74, False) + u8(min(count, 80)) + entries + u8(0, 1)
    write('fuzz_bestmoment_rating', 'jumping_person', people)

    def pet_face(x):
        box = unit(x) + unit(0.3) + unit(x + 0.2) + unit(0.5) + unit(0.9)
        return box + u8(0) + u8(60, 60, 80, 60, 70, 70, 64, 80, 76, 80)

    pets = b''
    for i in range(0, 25, 2):
        pets += entry(7, i) + u8(1) + pet_face(0.2 + 0.01 * i)
        pets += entry(8, i) + u8(1) + u8(2) + unit(0.8) + unit(0.3 + 0.02 * i)
        pets += entry(5, i) + sharpness(50 + 10 * i)
    write('fuzz_bestmoment_rating', 'pet_faces', head(74, True) + u8(39) + pets + u8(0, 1))
    # Three channels of small values over 10 sampled frames, ranked by sampled frame.
    write('fuzz_bestmoment_rating', 'channels_only',
          head(29, False) + u8(0) + u8(0) + u8(0, 0, 1) + bytes(range(30)) + u8(1))


def local_sharpness():
    """A 48 x 48 frame of texture (from a seed) and one person standing in it."""
    def coordinate(value):  # a byte over 224
        return u8(int(round(value * 224)))

    points = [(0.3, 0.3), (0.25, 0.45), (0.2, 0.6), (0.7, 0.3), (0.75, 0.45), (0.8, 0.6), (0.42, 0.6),
              (0.42, 0.75), (0.42, 0.9), (0.58, 0.6), (0.58, 0.75), (0.58, 0.9), (0.5, 0.15), (0.5, 0.3)]
    person = u8(1) + u8(1) + b''.join(coordinate(x) + coordinate(y) for x, y in points)
    write('fuzz_local_sharpness', 'standing_person', u8(1, 47, 47) + person + u8(0, 0, 77))
    # Frame 6 pooled at 48 x 48, the caller's size the same; three pose entries (frames 0, 3, 6).
    pooled = u8(0, 47, 47, 1, 6, 1) + u8(0, 0, 91) + u8(1) + u8(3) + u8(0) + u8(0) + person
    write('fuzz_local_sharpness', 'pooled_frame', pooled)


def horizon_detection():
    """A single photo with one face: three inputs, the third a synthetic horizon."""
    def photo(size, slope_byte):
        small = u8(1) + bytes(16)
        return u8(0, 1, 1, 0, 1) + small + small + size + u8(4, 1) + u8(slope_byte, 128, 220, 40, 0)
    write('fuzz_horizon_detection', 'small_tilted', photo(u8(127, 95, 2), 148))
    # A 512 x 384 photo falling by 6 degrees, in which the line search finds the horizon,
    # takes 0.2 s per input: it is left out of the seeds (the fuzzer comes to such photos now
    # and then), else the run would spend most of its time on its mutations.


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
    bundle_reader()
    bestmoment_rating()
    local_sharpness()
    horizon_detection()
