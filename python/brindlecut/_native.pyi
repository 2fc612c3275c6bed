from typing import List, Optional, Tuple

def version() -> str: ...
def extract_path(
    path: bytes, images: bool, max_image_bytes: int, pretty: bool,
    part_bytes: int, total_bytes: int, json_bytes: int, deadline_ms: int,
) -> Tuple[int, str, Optional[bytes], List[str]]: ...
def extract_buffer(
    data: object, source_name: str, images: bool, max_image_bytes: int, pretty: bool,
    part_bytes: int, total_bytes: int, json_bytes: int, deadline_ms: int,
) -> Tuple[int, str, Optional[bytes], List[str]]: ...
